#pragma once
// The `joined` frame of a crowded room, as a hostile room server sends it: room r1 with
// `count` members, each named, their ids as short as they can be.
#include <cstddef>
#include <string>
#include <string_view>

inline std::string crowded_joined(size_t count, std::string_view experience) {
    std::string members, names;
    for (size_t i = 0; i < count; ++i) {
        std::string id;
        for (size_t n = i; n > 0 || id.empty(); n /= 62)
            id += "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[n % 62];
        members += (i ? ",\"" : "\"") + id + "\"";
        names += (i ? ",\"" : "\"") + id + "\":\"N\"";
    }
    return R"({"t":"joined","room":{"experience":")" + std::string(experience) +
           R"(","id":"r1","name":"Hall","capacity":8,"members":[)" + members + R"(],"names":{)" + names +
           R"(}},"at":{"run":1,"seq":0},"resumed":false})";
}
