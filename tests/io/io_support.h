// SPDX-License-Identifier: MIT
// Header-only helpers for the node and channel file tests: node lines built column by
// column, temporary folders and whole-file reads.
#ifndef VEXA_TESTS_IO_SUPPORT_H
#define VEXA_TESTS_IO_SUPPORT_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/data.h"
#include "io/file.h"

// A node line of 94 columns: all "0" but interval 1,1,1, scale 1,1,1, rotate_vec
// z 1 and size 420, then the given (column, text) pairs; ends with a line feed.
inline std::string npTestNodeLine(const std::vector<std::pair<int, std::string>>& columns);
// The node file header line (with its line feed).
inline std::string npTestHeader();
// A fresh empty folder below /tmp, removed with everything in it by the destructor.
struct NPtestDir {
    std::string path;
    NPtestDir();
    ~NPtestDir();
    std::string file(const std::string& name) const { return path + "/" + name; }
};
inline bool npTestWriteFile(const std::string& path, const std::string& text);
inline std::string npTestReadFile(const std::string& path);
// Runs npCSVReadScene on the text and returns the console output.
inline std::string npTestLoadText(NPdata* data, const std::string& text);

inline std::string npTestNodeLine(const std::vector<std::pair<int, std::string>>& columns) {
    std::vector<std::string> v(94, "0");
    for (int c : {19, 20, 21, 24, 26, 27, 28}) v[c - 1] = "1";
    v[93] = "420";
    for (const auto& [column, text] : columns) v[column - 1] = text;
    std::string line;
    for (size_t i = 0; i < v.size(); i++) line += (i ? "," : "") + v[i];
    return line + "\n";
}

inline std::string npTestHeader() {
    return "id,type,data,selected,parent_id,branch_level,child_list_id,child_index,child_count,"
           "channel_x,channel_y,channel_z,channel_index_x,channel_index_y,channel_index_z,"
           "average_x,average_y,average_z,interval_x,interval_y,interval_z,rotate_vec_x,"
           "rotate_vec_y,rotate_vec_z,rotate_vec_s,scale_x,scale_y,scale_z,translate_x,"
           "translate_y,translate_z,origin_x,origin_y,origin_z,rotate_rate_x,rotate_rate_y,"
           "rotate_rate_z,rotate_x,rotate_y,rotate_z,scale_rate_x,scale_rate_y,scale_rate_z,"
           "translate_rate_x,translate_rate_y,translate_rate_z,translate_vec_x,translate_vec_y,"
           "translate_vec_z,shader,geometry,line_width,point_size,ratio,color_index,color_r,"
           "color_g,color_b,color_a,color_fade,texture_id,hide,freeze,topo,facet,auto_zoom_x,"
           "auto_zoom_y,auto_zoom_z,trigger_hi_x,trigger_hi_y,trigger_hi_z,trigger_lo_x,"
           "trigger_lo_y,trigger_lo_z,limit_hi_x,limit_hi_y,limit_hi_z,limit_lo_x,limit_lo_y,"
           "limit_lo_z,proximity_x,proximity_y,proximity_z,proximity_mode_x,proximity_mode_y,"
           "proximity_mode_z,segments_x,segments_y,segments_z,value,format_id,table_id,"
           "record_id,size\n";
}

inline NPtestDir::NPtestDir() {
    char name[] = "/tmp/vexa-io-XXXXXX";
    path = mkdtemp(name) ? name : "/tmp";
}

inline NPtestDir::~NPtestDir() {
    std::error_code ec;
    if (path != "/tmp") std::filesystem::remove_all(path, ec);
}

inline bool npTestWriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return (bool)out;
}

inline std::string npTestReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string npTestLoadText(NPdata* data, const std::string& text) {
    // A heap copy of exactly the text's size, so reading past it trips the sanitizers.
    std::vector<char> copy(text.begin(), text.end());
    npConsoleCaptureBegin();
    npCSVReadScene(data, copy.data(), copy.size());
    return npConsoleCaptureEnd();
}

#endif
