/*
 * Builds widgets and screen elements, and walks, searches and frees element trees. The walks keep
 * their own list of pending handles instead of recursing, so a deeply nested tree cannot exhaust
 * the stack. Elements are shared with scripts and may be held for writing during a walk, so each
 * is read through a try that can fail. The class functions all split text by the same word rule,
 * and the text accounting has to be run again after an element's texts change.
 */
#include "engine/world/ui_objects.h"

#include <functional>
#include <ranges>
#include <utility>

#include "base/text.h"
#include "engine/world/snapshot.h"

namespace engine::world {

Widget make_widget(WidgetKind kind, std::string text) {
    Widget widget;
    widget.text = std::move(text);
    widget.kind = std::move(kind);
    return widget;
}

uint64_t element_footprint() { return sizeof(rune::Shared<Element>) + sizeof(ComponentNode) + sizeof(std::size_t); }

Element::~Element() {
    // A child whose last handle is this one would free its own children from inside its
    // destructor, one stack frame per level; taking them first keeps every level here.
    std::vector<rune::Shared<Element>> pending = std::move(children);
    while (!pending.empty()) {
        rune::Shared<Element> child = std::move(pending.back());
        pending.pop_back();
        // Someone else still holds this child, so it lives on with its subtree; only our handle is
        // dropped.
        if (child.value().heap()->refcount() != 1) continue;
        // The last handle is ours: its children move to the list and it dies at the end of this
        // pass with none left, so its own destructor has nothing to walk.
        if (auto last = child.try_write()) {
            for (rune::Shared<Element>& grandchild : (*last)->children) pending.push_back(std::move(grandchild));
            (*last)->children.clear();
        }
    }
}

// Looks at neither `enabled` nor `visible`; a disabled button still counts.
bool is_clickable(const Element& element) {
    return element.tag == "button" || element.tag == "toggle" || element.when_clicked.tag() != rune::Tag::Unit;
}

Element new_element(std::string tag, std::string text) {
    Element element;
    element.tag = std::move(tag);
    element.text = std::move(text);
    // Relaxed order is enough, since only the uniqueness of the number matters and no other data
    // is published through it.
    element.uid = next_element_uid.fetch_add(1, std::memory_order_relaxed);
    return element;
}

uint64_t text_bytes(const Element& e) {
    uint64_t bytes = 0;
    for (const std::string* text : {&e.tag, &e.id, &e.class_list, &e.text, &e.label, &e.placeholder, &e.role, &e.style, &e.src})
        bytes += text->size();
    return bytes;
}

// Only the difference is reserved: with 30 bytes of text, 60 are wanted, and if 40 are held 20
// more are asked for. When that fails the held charge stays as it was, though the texts have
// already changed.
base::Status count_texts(Element& element) {
    const uint64_t wanted = 2 * text_bytes(element), held = element.texts_charge.bytes();
    if (wanted <= held) element.texts_charge.shrink_to(wanted);
    else element.texts_charge.absorb(TRY(rune::memory::Charge::reserve(wanted - held)));
    return {};
}

namespace {

// Visits the elements of `list` and those under them depth first, in order, until `stop` holds
// for one: that one, or none.
std::optional<rune::Shared<Element>> visit_until(std::span<const rune::Shared<Element>> list,
                                                 const std::function<bool(const Element&)>& stop) {
    // Handles waiting to be visited, the next one last.
    std::vector<rune::Shared<Element>> pending(list.rbegin(), list.rend());
    while (!pending.empty()) {
        rune::Shared<Element> next = std::move(pending.back());
        pending.pop_back();
        const auto element = next.try_read();
        if (!element) continue;
        if (stop(**element)) return next;
        // Pushed in reverse because the list is taken from its end: the first child is visited
        // next, with its whole subtree before the second child.
        for (const rune::Shared<Element>& child : std::views::reverse((*element)->children)) pending.push_back(child);
    }
    return std::nullopt;
}

}  // namespace

std::optional<rune::Shared<Element>> find_by_id(std::span<const rune::Shared<Element>> list, std::string_view id) {
    return visit_until(list, [&](const Element& element) { return element.id == id; });
}

// The callback always answers false, so the walk never stops early and serves only to collect.
// Elements without an id are left out.
std::vector<std::string> ids_in(std::span<const rune::Shared<Element>> list) {
    std::vector<std::string> ids;
    visit_until(list, [&](const Element& element) {
        if (!element.id.empty() && std::ranges::find(ids, element.id) == ids.end()) ids.push_back(element.id);
        return false;
    });
    return ids;
}

// Only compares; no list is changed here. The same handle matches at once, even while its element
// is held for writing; otherwise both must be readable, and failing that the answer is false.
bool remove_child(const rune::Shared<Element>& entry, const rune::Value& value) {
    const auto other = rune::Shared<Element>::from(value);
    if (!other) return false;
    if (other->same(entry)) return true;
    const auto a = entry.try_read();
    const auto b = other->try_read();
    return a && b && (*a)->uid == (*b)->uid;
}

// The words are views into `text` and last only as long as it does. Text that is not valid UTF-8
// is read one byte at a time instead of being decoded.
std::vector<std::string_view> class_words(std::string_view text) {
    std::vector<std::string_view> words;
    const bool valid = base::is_valid_utf8(text);
    size_t pos = 0, start = std::string_view::npos;
    while (pos < text.size()) {
        const size_t at = pos;
        const char32_t c = valid ? base::decode_utf8(text, pos) : static_cast<unsigned char>(text[pos++]);
        if (base::is_unicode_space(c)) {
            // `at` is where the space began; `pos` has already moved past it.
            if (start != std::string_view::npos) words.push_back(text.substr(start, at - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = at;
        }
    }
    // A word that runs to the end has no space after it to close it.
    if (start != std::string_view::npos) words.push_back(text.substr(start));
    return words;
}

bool class_list_contains(std::string_view class_list, std::string_view word) {
    if (word.empty()) return false;
    for (std::string_view w : class_words(class_list))
        if (w == word) return true;
    return false;
}

// Adding a word already there changes nothing. Removing drops every occurrence: "a  b a" without
// "a" becomes "b".
void edit_class(Element& element, std::string_view word, bool add) {
    if (add) {
        if (class_list_contains(element.class_list, word)) return;
        const std::string joined = element.class_list + " " + std::string(word);
        // Trimming takes off the joining space when the list was empty, so adding "a" to "" gives
        // "a". Text that is not valid UTF-8 is kept untrimmed.
        element.class_list = base::is_valid_utf8(joined) ? std::string(base::trim_unicode(joined)) : joined;
        return;
    }
    // Built apart because the words being read are views into `class_list`, which must stay
    // unchanged until the loop ends.
    std::string kept;
    for (std::string_view w : class_words(element.class_list)) {
        if (w == word) continue;
        if (!kept.empty()) kept += ' ';
        kept += w;
    }
    element.class_list = std::move(kept);
}

}  // namespace engine::world
