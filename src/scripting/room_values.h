#pragma once
// Room JSON made into a script value a slice at a time: a large answer costs each frame no more
// than the time the rooms manager gives it, and the frames after it the rest. What is made counts
// against the memory limit of the scope each slice runs in.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "room_client/json_value.h"
#include "rune/value.h"
#include "rune/value_helpers.h"

namespace scripting {

class RoomValueBuild {
public:
    // What a slice makes between looks at the clock: each value, and the close of each array or
    // object. An event of ordinary size is made in one slice, and a slice takes well under a
    // millisecond.
    static constexpr std::size_t kStepsPerSlice = 4096;

    // Null is unit, integers are i64 (u64 past its range), other numbers f64, arrays Vecs and
    // objects Objects in key order.
    explicit RoomValueBuild(room_client::JsonValue value);

    // Makes more of the value until it is done or `give_up` has passed, at least one slice;
    // true once done.
    bool run_until(std::chrono::steady_clock::time_point give_up);
    bool done() const { return open_.empty(); }
    // The whole value, once done.
    rune::Value take() { return std::move(made_); }

private:
    // An array or object whose items are being made, each taken out of `source` as it is.
    struct Open {
        room_client::JsonValue source;
        std::size_t next = 0;           // an array's next item
        std::vector<rune::Value> items;  // an array's items made so far
        std::vector<rune::Field> fields;  // an object's members made so far
        std::string key;                 // the key of the object member being made
    };

    // Makes the next value of the innermost open container, or closes it.
    void step();
    // `value`, scalar or container, as the next item of the innermost open container.
    void begin(room_client::JsonValue value);
    void finish(rune::Value value);

    std::vector<Open> open_;
    rune::Value made_;
};

}  // namespace scripting
