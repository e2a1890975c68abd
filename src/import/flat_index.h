// SPDX-License-Identifier: MIT
// A map from text to a number for the importer's big lookups (a million ids,
// category values): open addressing in two flat arrays, no allocation per key,
// several times faster than std::unordered_map here. Keys are views: the text
// they point into must outlive the index.
#ifndef VEXA_IMPORT_FLAT_INDEX_H
#define VEXA_IMPORT_FLAT_INDEX_H

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class NPflatIndex {
public:
    explicit NPflatIndex(size_t expected = 16) { rehash(capacityFor(expected)); }

    // The value of `key`, or NULL.
    int32_t* find(std::string_view key) {
        uint64_t h = hash(key);
        for (size_t i = (size_t)h & mask_;; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.value < 0) return nullptr;
            if (s.hash == h && keys_[i] == key) return &s.value;
        }
    }
    // Adds `key` with `value` (0 or more) unless present; returns the stored value's
    // place and whether it was added.
    std::pair<int32_t*, bool> insert(std::string_view key, int32_t value) {
        if ((count_ + 1) * 4 > slots_.size() * 3) rehash(slots_.size() * 2);
        uint64_t h = hash(key);
        for (size_t i = (size_t)h & mask_;; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.value < 0) {
                s = {h, value};
                keys_[i] = key;
                count_++;
                return {&s.value, true};
            }
            if (s.hash == h && keys_[i] == key) return {&s.value, false};
        }
    }
    size_t size() const { return count_; }

    // Every key and value, in slot order.
    template <typename F>
    void each(F f) const {
        for (size_t i = 0; i < slots_.size(); i++)
            if (slots_[i].value >= 0) f(keys_[i], slots_[i].value);
    }

private:
    struct Slot {
        uint64_t hash;
        int32_t value;  // -1: empty
    };
    std::vector<Slot> slots_;
    std::vector<std::string_view> keys_;
    size_t mask_ = 0;
    size_t count_ = 0;

    static size_t capacityFor(size_t n) {
        size_t c = 16;
        while (c * 3 < n * 4 + 4) c *= 2;
        return c;
    }
    // 8 bytes at a time, mixed with a multiply and a shift.
    static uint64_t hash(std::string_view k) {
        uint64_t h = 0x9E3779B97F4A7C15ull ^ k.size();
        size_t i = 0;
        for (; i + 8 <= k.size(); i += 8) {
            uint64_t w;
            memcpy(&w, k.data() + i, 8);
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        uint64_t w = 0;
        memcpy(&w, k.data() + i, k.size() - i);
        h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 29;
        return h;
    }
    void rehash(size_t capacity) {
        std::vector<Slot> old_slots = std::move(slots_);
        std::vector<std::string_view> old_keys = std::move(keys_);
        slots_.assign(capacity, Slot{0, -1});
        keys_.assign(capacity, {});
        mask_ = capacity - 1;
        count_ = 0;
        for (size_t i = 0; i < old_slots.size(); i++)
            if (old_slots[i].value >= 0) {
                for (size_t j = (size_t)old_slots[i].hash & mask_;; j = (j + 1) & mask_)
                    if (slots_[j].value < 0) {
                        slots_[j] = old_slots[i];
                        keys_[j] = old_keys[i];
                        count_++;
                        break;
                    }
            }
    }
};

#endif
