/*
 * Turns server JSON into typed frames and client frames into JSON. Reading first tries a single
 * pass that works only when the tag leads an object; any failure there falls back to copying the
 * members aside, finding the kind, and decoding the copy. Both routes use the field tables below
 * through the JSON codec, so a field changed there changes both. Writing uses no table: the member
 * order is the order of the writer calls.
 */
#include "room_client/frames.h"

#include <array>
#include <bitset>

#include <fmt/format.h>

#include "room_client/pending.h"

// The members of each server frame in declaration order: the order of the array form and of
// the missing-member check.
template <>
struct protocol::json::RecordTraits<room_client::ServerFrame::Joined> {
    using R = room_client::ServerFrame::Joined;
    static constexpr std::string_view form = "struct variant";
    static constexpr std::string_view name = "ServerFrame::Joined";
    static constexpr bool reject_unknown = false;
    // Without `state` or `observer` the in-place pass leaves the defaults of the record, an empty
    // optional and false; a missing required member makes that pass give up.
    static constexpr auto fields =
        std::make_tuple(required("room", &R::room), required("at", &R::at), required("resumed", &R::resumed),
                        optional_default("state", &R::state), optional_default("observer", &R::observer));
};

template <>
struct protocol::json::RecordTraits<room_client::ServerFrame::Message> {
    using R = room_client::ServerFrame::Message;
    static constexpr std::string_view form = "struct variant";
    static constexpr std::string_view name = "ServerFrame::Message";
    static constexpr bool reject_unknown = false;
    // `from` may be missing and then stays empty, so a reader of the frame must not count on a
    // sender.
    static constexpr auto fields =
        std::make_tuple(required("room", &R::room), required("seq", &R::seq), optional("from", &R::from),
                        required("kind", &R::kind), required("data", &R::data));
};

template <>
struct protocol::json::RecordTraits<room_client::ServerFrame::Fast> {
    using R = room_client::ServerFrame::Fast;
    static constexpr std::string_view form = "struct variant";
    static constexpr std::string_view name = "ServerFrame::Fast";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("room", &R::room), optional("from", &R::from),
                                                   required("kind", &R::kind), required("data", &R::data));
};

template <>
struct protocol::json::RecordTraits<room_client::ServerFrame::Left> {
    using R = room_client::ServerFrame::Left;
    static constexpr std::string_view form = "struct variant";
    static constexpr std::string_view name = "ServerFrame::Left";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("room", &R::room), required("reason", &R::reason));
};

template <>
struct protocol::json::RecordTraits<room_client::ServerFrame::Ack> {
    using R = room_client::ServerFrame::Ack;
    static constexpr std::string_view form = "struct variant";
    static constexpr std::string_view name = "ServerFrame::Ack";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("room", &R::room), required("id", &R::id));
};

template <>
struct protocol::json::RecordTraits<room_client::ServerFrame::Error> {
    using R = room_client::ServerFrame::Error;
    static constexpr std::string_view form = "struct variant";
    static constexpr std::string_view name = "ServerFrame::Error";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(optional("room", &R::room), required("error", &R::error));
};

namespace room_client {
namespace {

namespace json = protocol::json;

// The index of a tag here is the `kind` that read_tag returns. A tag added here needs its own case
// in read_kind, or its frames would be read as Error.
constexpr std::array<std::string_view, 6> server_tags = {"joined", "message", "fast", "left", "ack", "error"};

// Calls `read.template operator()<Variant>()` with the variant whose tag stands at `kind` in
// server_tags: the one place that order is tied to the variants.
template <typename Read>
auto read_kind(size_t kind, Read&& read) {
    switch (kind) {
        case 0: return read.template operator()<ServerFrame::Joined>();
        case 1: return read.template operator()<ServerFrame::Message>();
        case 2: return read.template operator()<ServerFrame::Fast>();
        case 3: return read.template operator()<ServerFrame::Left>();
        case 4: return read.template operator()<ServerFrame::Ack>();
        // Reached with 5, `error`, since read_tag returns no index beyond the table.
        default: return read.template operator()<ServerFrame::Error>();
    }
}

// What the first pass keeps: the kind, and every other member (or element after the tag)
// as the text of one object (or array) for the second pass.
struct HeldFrame {
    size_t kind = 0;
    bool array_form = false;
    // Members or elements kept, the tag not counted. It decides where commas go and, for the array
    // form, is checked against the number of fields.
    size_t count = 0;
    std::string members;
};

// Reads the tag's value and gives its index in server_tags by linear search: `left` gives 3. The
// reader must stand after the colon, or at the first array element.
json::Read<size_t> read_tag(json::Reader& r) {
    const int c = r.peek_ws();
    if (c < 0) return std::unexpected(r.error_peek("EOF while parsing a value"));
    if (c != '"') return std::unexpected(r.invalid_type("variant identifier"));
    std::string scratch;
    const std::string_view tag = TRY(r.parse_string(scratch));
    for (size_t i = 0; i < server_tags.size(); ++i)
        if (server_tags[i] == tag) return i;
    return std::unexpected(
        r.error_here(fmt::format("unknown variant `{}`, expected {}", tag, json::one_of(server_tags))));
}

// One member's value, checked whole within the depth limit and copied as written.
json::Read<void> hold_value(json::Reader& r, std::string_view text, std::string& out) {
    // Moves past white space first, so that `start` falls on the value's first character and the
    // copy has no leading blanks.
    r.peek_ws();
    const size_t start = r.position();
    TRY_VOID(r.skip_value(true));
    out.append(text.substr(start, r.position() - start));
    return {};
}

// Rebuilds the object without its tag. `{"room":"a","t":"left","reason":"x"}` gives kind 3, count
// 2 and members `{"room":"a","reason":"x"}`. Unknown and repeated members are kept too, so that
// judging them is left to the second pass.
json::Read<HeldFrame> hold_object(json::Reader& r, std::string_view text) {
    HeldFrame held;
    held.members = "{";
    bool tagged = false;
    std::string scratch;
    std::string_view key;
    bool first = true;
    while (TRY(r.next_key(first, scratch, key))) {
        if (key == "t") {
            if (tagged) return std::unexpected(r.error_after("duplicate field `t`", '}'));
            TRY_VOID(r.object_colon());
            held.kind = TRY(read_tag(r));
            tagged = true;
            continue;
        }
        // The count before the increment is tested: 0 for the first member, which gets no comma,
        // and 1 or more for later ones.
        if (held.count++) held.members += ',';
        // The value is copied as written, but the key was already parsed and so has to be written
        // as a JSON string again.
        json::append_string(held.members, key);
        held.members += ':';
        TRY_VOID(r.object_colon());
        TRY_VOID(hold_value(r, text, held.members));
    }
    r.end_object();
    // Known only once the closing brace is reached, because the tag may be the last member; a
    // syntax error earlier in the object is therefore reported instead.
    if (!tagged) return std::unexpected(r.error_here("missing field `t`"));
    held.members += '}';
    return held;
}

// The tag must be the first element, so no search is needed: `["ack","a",7]` gives kind 4, count 2
// and members `["a",7]`.
json::Read<HeldFrame> hold_array(json::Reader& r, std::string_view text) {
    HeldFrame held;
    held.array_form = true;
    held.members = "[";
    bool first = true;
    if (!TRY(r.next_element(first))) return std::unexpected(r.error_after("missing field `t`", ']'));
    held.kind = TRY(read_tag(r));
    while (TRY(r.next_element(first))) {
        if (held.count++) held.members += ',';
        TRY_VOID(hold_value(r, text, held.members));
    }
    TRY_VOID(r.end_array());
    held.members += ']';
    return held;
}

// Accepts either form and takes one nesting level for the frame itself, given back by leave() once
// the closing bracket is read. On an error the level stays taken, as the reader is not used
// further.
json::Read<HeldFrame> hold_frame(json::Reader& r, std::string_view text) {
    const int c = r.peek_ws();
    if (c < 0) return std::unexpected(r.error_peek("EOF while parsing a value"));
    if (c != '{' && c != '[') return std::unexpected(r.invalid_type("internally tagged enum ServerFrame"));
    TRY_VOID(r.enter());
    r.advance();
    HeldFrame held = TRY(c == '{' ? hold_object(r, text) : hold_array(r, text));
    r.leave();
    return held;
}

// Most frames name their kind first; their members are then read where they stand, in one
// pass. Anything that pass does not take (a problem, a second `t`) leaves the frame to the two
// passes, whose answer, error text included, is the one to give.
template <typename Variant>
std::optional<ServerFrame> read_members_in_place(json::Reader& r) {
    using Record = json::Codec<Variant>;
    Variant out{};
    std::bitset<Record::count> seen;
    std::string scratch;
    std::string_view key;
    // The caller has already read the tag member, so the next key has to be preceded by a comma.
    bool first = false;
    while (true) {
        const auto more = r.next_key(first, scratch, key);
        if (!more) return std::nullopt;
        if (!*more) break;
        size_t index = 0;
        while (index < Record::count && Record::keys[index] != key) ++index;
        const bool is_tag = key == "t";
        if (!r.object_colon()) return std::nullopt;
        // A key outside the field table is skipped, its value still checked, except a second `t`,
        // which gives up so that the two passes report the duplicate.
        if (index == Record::count) {
            if (is_tag || !r.skip_value(true)) return std::nullopt;
            continue;
        }
        // `seen` catches a repeated member before its reader could overwrite the first value.
        if (seen[index] || !Record::readers[index](r, out)) return std::nullopt;
        seen.set(index);
    }
    r.end_object();
    for (size_t i = 0; i < Record::count; ++i)
        if (!seen[i] && Record::presences[i] == json::Presence::required) return std::nullopt;
    return ServerFrame{std::move(out)};
}

// Takes only an object whose first key is `t`; the array form and a later tag give nullopt. The
// reader may then stand anywhere in the frame, so the caller must pass one it can discard.
std::optional<ServerFrame> read_tag_first_frame(json::Reader& r) {
    if (r.peek_ws() != '{' || !r.enter()) return std::nullopt;
    r.advance();
    std::string scratch;
    std::string_view key;
    bool first = true;
    const auto more = r.next_key(first, scratch, key);
    if (!more || !*more || key != "t" || !r.object_colon()) return std::nullopt;
    const auto kind = read_tag(r);
    if (!kind) return std::nullopt;
    std::optional<ServerFrame> frame =
        read_kind(*kind, [&]<typename Variant>() { return read_members_in_place<Variant>(r); });
    if (frame) r.leave();
    return frame;
}

template <typename Variant>
base::Result<ServerFrame> read_held(const HeldFrame& held) {
    constexpr size_t count = json::Codec<Variant>::count;
    // For Ack, with two fields, `["ack","a",7,1]` holds three elements and fails with "invalid
    // length 3, expected 2 elements in sequence". Too few elements are left to the codec.
    if (held.array_form && held.count > count)
        return base::fail(fmt::format("invalid length {}, expected {} elements in sequence", held.count, count));
    // This reader runs over the rebuilt text, where positions no longer match the frame, so only
    // the bare message of an error is passed on.
    json::Reader reader(held.members, true);
    auto variant = json::Codec<Variant>::read(reader);
    if (!variant) return base::fail(std::move(variant.error().message));
    return ServerFrame{std::move(*variant)};
}

// Continues an object whose key `t` was just written, and leaves closing it to the caller. Both
// kinds of `send` go through here, so a first send and one from the queue have the same layout.
void write_send(json::Writer& w, std::string_view room, std::string_view kind, const JsonValue& data,
                std::optional<uint64_t> id) {
    w.string("send");
    w.key("room");
    w.string(room);
    w.key("kind");
    w.string(kind);
    w.key("data");
    write_json_value(w, data);
    w.key("id");
    json::Codec<std::optional<uint64_t>>::write(w, id);
}

}  // namespace

void write_client_frame(std::string& out, const ClientFrame& frame) {
    json::Writer w(out);
    w.begin_object();
    w.key("t");
    // One overload per alternative of ClientFrame, each beginning with the value of the `t` key
    // written above; std::visit does not compile if an alternative lacks one.
    struct Visit {
        json::Writer& w;
        void operator()(const ClientFrame::Join& join) const {
            w.string("join");
            w.key("room");
            w.string(join.room);
            w.key("since");
            json::Codec<std::optional<Position>>::write(w, join.since);
            w.key("client");
            json::Codec<std::optional<uint64_t>>::write(w, join.client);
            w.key("watch");
            w.boolean(join.watch);
        }
        void operator()(const ClientFrame::Leave& leave) const {
            w.string("leave");
            w.key("room");
            w.string(leave.room);
        }
        void operator()(const ClientFrame::Send& send) const { write_send(w, send.room, send.kind, send.data, send.id); }
        // Unlike `send`, no `id` is written, so there is nothing for an `ack` to name.
        void operator()(const ClientFrame::Fast& fast) const {
            w.string("fast");
            w.key("room");
            w.string(fast.room);
            w.key("kind");
            w.string(fast.kind);
            w.key("data");
            write_json_value(w, fast.data);
        }
    };
    std::visit(Visit{w}, frame.value);
    w.end_object();
}

// The room is passed separately, and kind, data and id are read through the reference.
void write_send_frame(std::string& out, std::string_view room, const PendingFrame& frame) {
    json::Writer w(out);
    w.begin_object();
    w.key("t");
    write_send(w, room, frame.kind, frame.data, frame.id);
    w.end_object();
}

base::Result<ServerFrame> read_server_frame(json::Reader& reader, std::string_view text) {
    // The attempt runs on a copy, so after a failure `reader` still stands at the frame's start
    // for the two passes. On success the copy is moved back, and the caller goes on behind the
    // frame.
    json::Reader in_place = reader;
    if (auto frame = read_tag_first_frame(in_place)) {
        reader = std::move(in_place);
        return std::move(*frame);
    }
    auto held = hold_frame(reader, text);
    if (!held) return base::fail(json::error_text(text, held.error()));
    return read_kind(held->kind, [&]<typename Variant>() { return read_held<Variant>(*held); });
}

base::Result<ServerFrame> parse_server_frame(std::string_view text) {
    json::Reader reader(text, true);
    ServerFrame frame = TRY(read_server_frame(reader, text));
    // peek_ws skips white space and is negative at the end of input; anything else left, such as a
    // second frame, fails the whole text.
    if (reader.peek_ws() >= 0) return base::fail(json::error_text(text, reader.error_peek("trailing characters")));
    return frame;
}

}  // namespace room_client
