#pragma once
// What a hostile room server sends to fill a client with tiny items: the `joined` frame of a
// crowded room (room r1 with `count` members, each named, their ids as short as they can be), a
// list of as many such rooms as fit in a body, and a message whose data is a long array.
#include <cstddef>
#include <string>
#include <string_view>

// The `i`th shortest id.
inline std::string crowded_id(size_t i) {
    std::string id;
    for (size_t n = i; n > 0 || id.empty(); n /= 62)
        id += "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[n % 62];
    return id;
}

inline std::string crowded_joined(size_t count, std::string_view experience) {
    std::string members, names;
    for (size_t i = 0; i < count; ++i) {
        const std::string id = crowded_id(i);
        members += (i ? ",\"" : "\"") + id + "\"";
        names += (i ? ",\"" : "\"") + id + "\":\"N\"";
    }
    return R"({"t":"joined","room":{"experience":")" + std::string(experience) +
           R"(","id":"r1","name":"Hall","capacity":8,"members":[)" + members + R"(],"names":{)" + names +
           R"(}},"at":{"run":1,"seq":0},"resumed":false})";
}

// The answer to a rooms list of up to `bytes`: rooms of 64 members each, all named.
inline std::string crowded_rooms_list(size_t bytes, std::string_view experience) {
    std::string members = "\"m0\"", names = "\"m0\":\"N\"";
    for (size_t i = 1; i < 64; ++i) {
        members += ",\"m" + crowded_id(i) + "\"";
        names += ",\"m" + crowded_id(i) + "\":\"N\"";
    }
    std::string list = "[";
    for (size_t i = 0;; ++i) {
        std::string room = R"({"experience":")" + std::string(experience) + R"(","id":"r)" + crowded_id(i) +
                           R"(","name":"Hall","capacity":8,"members":[)" + members + R"(],"names":{)" + names + "}}";
        if (list.size() + room.size() + 2 > bytes) break;
        list += (i ? "," : "") + room;
    }
    return list + "]";
}

// A reliable message in room r1 whose data is an array of `count` six-digit numbers.
inline std::string long_message(size_t count) {
    std::string items = "100000";
    for (size_t i = 1; i < count; ++i) items += "," + std::to_string(100000 + i % 900000);
    return R"({"t":"message","room":"r1","seq":1,"from":"u","kind":"big","data":[)" + items + "]}";
}
