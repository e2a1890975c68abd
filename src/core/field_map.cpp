// SPDX-License-Identifier: MIT
// The field maps: constant descriptions of the node record and of the camera,
// grid and pin sub-records.
#include "core/field_map.h"

#include <iterator>

// -----------------------------------------------------------------------------
// Tables (element id, type code, name, description), each closed by a null name

const NPmapRow kNPtypeMap[] = {
    {28, 28, "GLboolean", "openGL boolean"},
    {29, 29, "GLubyte", "openGL ubyte"},
    {30, 30, "GLint", "openGL int"},
    {31, 31, "GLfloat", "openGL float"},
    {9, 9, "boolean", "C boolean"},
    {10, 10, "ubyte", "C ubyte"},
    {13, 13, "int", "C int"},
    {14, 14, "float", "openGL float"},
    {22, 22, "NPfloatXYZA", "openGL float x,y,z,angle"},
    {23, 23, "NPfloatXYZS", "openGL x,y,z,scaler"},
    {27, 27, "NPfloatRGBA", "openGL float r,g,b,a"},
    {26, 26, "NPfloatRGB", "openGL float r,g,b"},
    {18, 18, "NPintXYZ", "C int x,y,z"},
    {25, 25, "NPubyteRGBA", "openGL ubyte r,g,b,a"},
    {17, 17, "NPboolXYZS", "openGL boolean angle,x,y,z"},
    {16, 16, "NPboolXYZ", "openGL boolean x,y,z"},
    {20, 20, "NPfloatXY", "openGL float x,y"},
    {21, 21, "NPfloatXYZ", "openGL float x,y,z"},
    {0, 0, nullptr, nullptr},
};

// Element ids run from 32 to 78 without a gap, and the size row ends the set with 110. The second
// number is a type code from kNPtypeMap: 13 is an int, 14 a float, 21 an NPfloatXYZ. Rows follow
// the field order of NPnode, but child_capacity and camera_distance have no row, and parent_id and
// child_list_id stand where the record holds pointers. The node file header is generated from this
// table, so renaming, adding or moving a row changes that header.
const NPmapRow kNPnodeMap[] = {
    {32, 13, "id", "node ID"},
    {33, 13, "type", "node type"},
    {34, 13, "data", "node type specific data"},
    {35, 13, "selected", "node currently selected"},
    {36, 15, "parent_id", "parent node in a data tree"},
    {37, 13, "branch_level", "branch depth on tree, 0 is root node"},
    {38, 15, "child_list_id", "list ID of attached child nodes"},
    {39, 13, "child_index", "specifies the current child"},
    {40, 13, "child_count", "current number of children"},
    {41, 18, "channel", "channel to use for x,y,z points"},
    {42, 18, "channel_index", "last updated channel index"},
    {43, 18, "average", "averaging type applied to data"},
    {44, 18, "interval", "the interval to be averaged"},
    {45, 23, "rotate_vec", "rotation unit vector"},
    {46, 21, "scale", "scale node XYZ"},
    {47, 21, "translate", "position relative to parent node"},
    {48, 21, "origin", "origin relative to parent origin"},
    {49, 21, "rotate_rate", "angular velocity"},
    {50, 21, "rotate", "orienation such as heading, tilt, roll"},
    {51, 21, "scale_rate", "scale rate"},
    {52, 21, "translate_rate", "velocity vector"},
    {53, 21, "translate_vec", "user defined vector"},
    {54, 13, "shader", "wire, flat, gouraud, phong"},
    {55, 13, "geometry", "cube, sphere, pin, FFT mesh, etc"},
    {56, 14, "line_width", "draws lines, zero for off"},
    {57, 14, "point_size", "draws dots, zero for off"},
    {58, 14, "ratio", "geometry ratio, ie torus inner radius"},
    {59, 13, "color_index", "specifies the color from the palette"},
    {60, 25, "color", "color assigned to new data"},
    {61, 8, "color_fade", "fades older data points using alpha channel"},
    {62, 13, "texture_id", "GL texture ID"},
    {63, 8, "hide", "hide the node, data stays active"},
    {64, 8, "freeze", "freezes data and physics updates"},
    {65, 13, "topo", "topography, cube, sphere, torus, etc"},
    {66, 13, "facet", "topo face number"},
    {67, 16, "auto_zoom", "scales node to fit screen"},
    {68, 16, "trigger_hi", "trigger if limit hit"},
    {69, 16, "trigger_lo", "triggers are multipurpose"},
    {70, 21, "limit_hi", "trigger if value exceeded"},
    {71, 21, "limit_lo", "trigger if less then value"},
    {72, 21, "proximity", "distance used for collision detection"},
    {73, 16, "proximity_mode", "used for collision engine"},
    {74, 18, "segments", "grid segment count"},
    {75, 13, "value", "user defined value"},
    {76, 13, "format_id", "translates values, used for labels"},
    {77, 13, "table_id", "location of the records source table"},
    {78, 13, "record_id", "record ID in the source table"},
    {110, 13, "size", "node size in bytes"},
    {0, 0, nullptr, nullptr},
};

// Ids 32, 33 and 110 mean id, type and size in all four record maps; the camera's own fields take
// 79 to 92. There is one row for each field of NPcamera, in the same order, and since each field
// is four bytes wide the 17 rows account for the whole 68-byte record.
const NPmapRow kNPcameraMap[] = {
    {32, 13, "id", "node ID"},
    {33, 13, "type", "node type"},
    {79, 13, "format", "320p, 480i, 720p, 4K full app"},
    {80, 13, "interlaced", "interlaced field order"},
    {81, 13, "stereo", "stereoscopic 3D"},
    {82, 14, "aspect_ratio", "1.0, 1.333, 1.777, 1.85, 2.25... "},
    {83, 14, "fps", "15, 24, 29.97, 30, 59.94, 60, 119.88"},
    {84, 13, "color_space", "8, 12bit, YUV, RGBA, XYZ, CMYK..."},
    {85, 13, "width", "res in pixels"},
    {86, 13, "height", "res in pixels"},
    {87, 14, "fov", "FOV 35mm, 70mm..."},
    {88, 14, "clip_near", "camera near clipping plane"},
    {89, 14, "clip_far", "camera far clipping plane"},
    {90, 14, "aperture", "F stop"},
    {91, 14, "exposure", "in seconds"},
    {92, 13, "sensor_type", "3CCD, Debayer pattern..."},
    {110, 13, "size", "data size in bytes"},
    {0, 0, nullptr, nullptr},
};

// The segments row reuses id 74 and its name from the node map, so an id alone does not tell which
// record a row belongs to. Only overlay has an id of its own, 93. It is a single byte in NPgrid,
// followed by padding before size, so adding up field widths does not give the offset of size.
const NPmapRow kNPgridMap[] = {
    {32, 13, "id", "node ID"},
    {33, 13, "type", "node type"},
    {74, 18, "segments", "number of grid segments"},
    {93, 8, "overlay", "overlays relative to screen coord"},
    {110, 13, "size", "node size in bytes"},
    {0, 0, nullptr, nullptr},
};

// Ids 94 to 102 carry on from the grid's 93. The rows keep the field order of NPpin: eight
// four-byte fields, two three-float vectors, one four-float vector and the size make 32 + 24 + 16
// + 4 = 76 bytes.
const NPmapRow kNPpinMap[] = {
    {32, 13, "id", "node ID"},
    {33, 13, "type", "node type"},
    {94, 14, "inner_radius", "inner radius of the toroid"},
    {95, 14, "outer_radius", "outer radius of the toroid"},
    {96, 13, "radius_ratio_index", "sorts pre-loaded GPU toriods"},
    {97, 13, "screen_size_index", "same as above for detail level"},
    {98, 13, "slices", "calculated from radiusRatioIndex"},
    {99, 13, "stacks", "and from the screenSizeIndex"},
    {100, 21, "translate_tex", "offsets texture origin"},
    {101, 21, "scale_tex", "scales the texture"},
    {102, 23, "rotate_tex", "orientation of the texture map"},
    {110, 13, "size", "node size in bytes"},
    {0, 0, nullptr, nullptr},
};

// The row counts can be checked only here, where the initializers give the arrays their bounds.
// The header declares them without a bound, so code elsewhere has to stop at the null name. The +
// 1 in each check is that closing row.
static_assert(std::size(kNPtypeMap) == 18 + 1, "type map rows");
// 47 rows for ids 32 to 78, plus size, make 48. A row added to the table has to be counted here
// too, or the build stops.
static_assert(std::size(kNPnodeMap) == 48 + 1, "node map rows");
// Two shared rows, 14 for ids 79 to 92, and size make 17.
static_assert(std::size(kNPcameraMap) == 17 + 1, "camera map rows");
// Only the number of rows is checked: two swapped rows or a changed type code still compile.
static_assert(std::size(kNPgridMap) == 5 + 1, "grid map rows");
// Two shared rows, nine for ids 94 to 102, and size make 12.
static_assert(std::size(kNPpinMap) == 12 + 1, "pin map rows");
