/*
 * Runs the account window as a centred modal, once per frame, from opening to closing.
 * account_entry sizes it, draws the body and turns Done, Escape or a dismissal into a cleared
 * `account_open`; the body stacks title row, content, status and version notice. Whether someone
 * is signed in is read once early in the frame and passed down, so title, width and layout agree
 * even if a click changes the account meanwhile. `account_was_open` marks the first frame, on
 * which form mode and keyboard focus are set.
 */
#include "cloud/ui/account_window.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "base/text.h"
#include "cloud/cloud_state.h"
#include "cloud/ui/account_forms.h"
#include "cloud/ui/account_section.h"
#include "cloud/ui/controls.h"
#include "cloud/ui/group_qr.h"
#include "cloud/ui/screen_text.h"
#include "protocol/invite.h"
#include "sys/open_url.h"
#include "ui/gui/bars.h"
#include "ui/gui/context.h"
#include "ui/gui/panel_parts.h"
#include "ui/gui/rows.h"
#include "ui/gui/text_layout.h"
#include "ui/gui/widgets.h"
#include "modui/render_parts.h"
#include "modui/right_aligned.h"

namespace cloud::ui {
namespace {

namespace parts = modui::parts;

constexpr float kWindowTitleSize = 20, kStatusSize = 13, kVersionSize = 12;
constexpr std::size_t kStatusRows = 3;
constexpr float kFocusFrames = 3;
constexpr ::ui::gui::Color32 kStatusOnDark{205, 205, 210, 255}, kStatusOnLight{70, 70, 80, 255};

const ::ui::gui::GuiStyle& style() { return ::ui::gui::GuiContext::current().style(); }

// Has to follow the drawing of the item directly, since the description is attached to the last
// item.
void describe_label(std::string text, ImGuiID id) {
    ::ui::gui::AccessNode node;
    node.role = ::ui::gui::Role::Label;
    node.label = std::move(text);
    ::ui::gui::GuiContext::current().describe_last_item(std::move(node), id);
}

// The rows the galley kept, as they read, with the overflow mark where the text was cut.
std::string shown_text(const ::ui::gui::LayoutJob& job, const ::ui::gui::Galley& galley) {
    std::string shown;
    for (const ::ui::gui::Galley::Row& row : galley.rows) {
        if (!shown.empty()) shown += '\n';
        // `begin` and `end` are offsets into the job's text. Rows "ab" and "cd" come out with a
        // line break between them, and with the overflow mark after "cd" if text was cut.
        shown.append(job.text, row.begin, row.end - row.begin);
    }
    if (galley.elided) shown += job.overflow_character;
    return shown;
}

// The content reaches at least `width` across, without an item of its own.
void reach_width(float width) {
    // Only the extent by which ImGui measures the content is raised; nothing is drawn and the
    // cursor does not move.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->DC.CursorMaxPos.x = std::max(window->DC.CursorMaxPos.x, window->DC.CursorStartPos.x + width);
}

// The server names the link: only a web page goes to the system's opener, never a file or
// another program's scheme.
bool is_web_link(std::string_view url) {
    const std::string lower = base::to_lower_ascii(url.substr(0, 8));
    return lower.starts_with("https://") || lower.starts_with("http://");
}

}  // namespace

// Signed in, a 1280 by 720 screen gives 1000 by 517, and an 800 wide one gives a width of 764. On
// tiny screens the result stops shrinking at 240 by 140.
AccountWindowSize account_window_size(float screen_width, float screen_height, bool signed_in) {
    return {std::min(signed_in ? 1000.0f : 420.0f, std::max(240.0f, screen_width - 36)),
            std::max(140.0f, screen_height - (48 + 155))};
}

void account_entry(CloudState& state, const std::filesystem::path& saves) {
    // Clearing these while the window is closed makes the next opening count as a first frame
    // again.
    if (!state.account_open) {
        state.account_was_open = false;
        state.asked_in_form = false;
        return;
    }
    const bool opening = !state.account_was_open;
    state.account_was_open = true;
    // A running job asks for further frames itself, so that the window keeps up with it when there
    // is no input to cause a redraw.
    if (state.job) ::ui::gui::GuiContext::current().request_repaint_after(kJobRepaintSeconds);
    const bool signed_in = state.account.has_value();
    if (opening) {
        state.create_mode = false;
        state.focus_username = !signed_in;
    }
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    const AccountWindowSize size = account_window_size(screen.x, screen.y, signed_in);
    // The size is that of the content, so the padding of both sides is added: 420 with 8 points
    // each gives 436. On false there is no open popup to end, hence the return without EndPopup.
    if (!::ui::gui::begin_centred_modal("cloud_account", size.width + 2 * ImGui::GetStyle().WindowPadding.x)) {
        state.account_open = false;
        return;
    }
    bool close = false;
    const ::ui::gui::Id opened_at = ::ui::gui::make_id("cloud_account opened at");
    if (opening) ::ui::gui::remember(opened_at, float(ImGui::GetFrameCount()));
    account_window_body(state, saves, size.width, size.max_height, signed_in, close);
    // A new window and its areas are sized over their first frames, and a field they clip can't
    // take the keyboard: the opening's request is made again until a field holds it.
    const float frames_open = float(ImGui::GetFrameCount()) - ::ui::gui::remembered(opened_at).value_or(0);
    // Frames 0, 1 and 2 after opening qualify, and only while no item is active, so a field that
    // already holds the keyboard keeps it.
    if (!signed_in && frames_open < kFocusFrames && ImGui::GetActiveID() == 0) state.focus_username = true;
    group_invite_qr(state);
    if (close || ::ui::gui::topmost_modal_dismissed()) {
        state.account_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void account_window_body(CloudState& state, const std::filesystem::path& saves, float width, float page_height,
                         bool signed_in, bool& close) {
    reach_width(width);
    account_title_row(state, signed_in, close);
    space(4);
    if (signed_in) {
        account_forms(state, saves, std::min(page_height, kMaxPageHeight));
        // Read after the forms are drawn, so a status set by a click there shows in the same
        // frame.
        if (status_line_shown(state.status)) {
            space(4);
            status_line(state.status);
        }
    } else {
        // Applies to the next window only, so it stays directly before BeginChild. The child grows
        // with its content up to the page height and scrolls beyond that. EndChild is due whatever
        // BeginChild returned.
        ImGui::SetNextWindowSizeConstraints({0, 0}, {FLT_MAX, std::max(page_height, 1.0f)});
        if (ImGui::BeginChild("account_forms", {width, 0}, ImGuiChildFlags_AutoResizeY)) account_section(state, saves);
        ImGui::EndChild();
    }
    space(4);
    client_update_notice(state.newer_client);
    // Escape closes the window from anywhere, unless it closes a menu or list first or a
    // dialog is open over the window.
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) && !::ui::gui::popup_menu_open() && ::ui::gui::is_topmost_modal())
        close = true;
}

void account_title_row(const CloudState& state, bool signed_in, bool& close) {
    const char* title = signed_in ? "Account" : state.create_mode ? "Create an account" : "Sign in";
    ImGui::BeginGroup();
    title_text(title, kWindowTitleSize);
    if (state.busy()) {
        ImGui::SameLine();
        const float size = ImGui::GetTextLineHeight();
        ::ui::gui::spinner(size);
        describe_label("Busy", ImGui::GetID("account_spinner"));
    }
    modui::right_aligned("account_done", [&] {
        if (::ui::gui::button("Done")) close = true;
    });
    ImGui::EndGroup();
}

// The texts are matched whole, so rewording one of them where it is set would make it appear here.
bool status_line_shown(std::string_view status) {
    return !status.empty() && status != "Connected" && status != "Revisions refreshed" && status != kWorkingText;
}

void status_line(std::string_view status) {
    ::ui::gui::LayoutJob job =
        parts::text_job(status, kStatusSize, 0, style().dark_mode ? kStatusOnDark : kStatusOnLight);
    job.wrap_width = std::max(::ui::gui::available_width(), 1.0f);
    job.max_rows = kStatusRows;
    const ::ui::gui::Galley galley = ::ui::gui::layout(job);
    ::ui::gui::job_label(job);
    describe_label(shown_text(job, galley), ImGui::GetID("account_status"));
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30);
    // The whole text, since the label stops after three rows. It is drawn unformatted, so a
    // percent sign in it is plain text.
    ImGui::TextUnformatted(status.data(), status.data() + status.size());
    describe_label(std::string(status), ImGui::GetID("account_status_whole"));
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void client_update_notice(const std::optional<protocol::ClientRelease>& update) {
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    ::ui::gui::Row row(ImGui::GetID("client_update"), ::ui::gui::RowKind::Wrap, spacing.x, spacing.y);
    row.item([&] { parts::line_label(fmt::format("Morvic {}", protocol::app_version), kVersionSize, style().weak_text_color()); });
    if (!update) return;
    row.item([&] {
        parts::line_label(fmt::format("\u00b7 {} is available", update->version), kVersionSize, style().text_color());
    });
    row.item([&] {
        // The button is evaluated first, so it is drawn whatever the link is; a click on a link
        // that is_web_link turns down opens nothing.
        if (small_button("Get it", true) && is_web_link(update->url)) sys::open_url(update->url);
    });
}

}  // namespace cloud::ui
