// The group QR window: the symbol's size rules, the modules drawn against the QR library's own
// matrix at level M, a link too long for any symbol, and the window over the Account window
// (its width, "Copy link", "Close").
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <qrcodegen.hpp>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cloud/cloud_state.h"
#include "cloud/ui/account_window.h"
#include "cloud/ui/group_qr.h"
#include "cloud/ui/invite_codes.h"
#include "cloud_screen_harness.h"

namespace {

using Module = std::pair<int, int>;  // column, row

// Turns the library's matrix into a set of dark places, so two symbols can be compared with one
// ==. The overload below does the same for the program's own symbol, and both store the column
// first.
std::set<Module> dark_modules(const qrcodegen::QrCode& code) {
    std::set<Module> dark;
    for (int row = 0; row < code.getSize(); ++row)
        for (int column = 0; column < code.getSize(); ++column)
            if (code.getModule(column, row)) dark.insert({column, row});
    return dark;
}

std::set<Module> dark_modules(const cloud::ui::QrModules& symbol) {
    std::set<Module> dark;
    for (int row = 0; row < symbol.size; ++row)
        for (int column = 0; column < symbol.size; ++column)
            if (symbol.is_dark(column, row)) dark.insert({column, row});
    return dark;
}

// Any version from 1 to 40, the mask chosen by the library (-1), and no raising of the level
// (false). The last one matters: the library would otherwise use spare room for a higher level and
// give another pattern.
qrcodegen::QrCode level_m(const std::string& text) {
    return qrcodegen::QrCode::encodeSegments(qrcodegen::QrSegment::makeSegments(text.c_str()),
                                             qrcodegen::QrCode::Ecc::MEDIUM, 1, 40, -1, false);
}

const std::string kQrLink = "morvic://join/ABCD-2345?server=http%3A%2F%2F127%2E0%2E0%2E1%3A8080";

TEST(GroupQrSize, TheSideFollowsTheWindowAndModulesStayVisible) {
    // The three results fit a side of the width less 24, held between 140 and 240: 320 is cut to
    // 240, 220 gives 196, and 100 is raised to 140.
    EXPECT_EQ(cloud::ui::qr_target_side(320), 240);
    EXPECT_EQ(cloud::ui::qr_target_side(220), 196);
    EXPECT_EQ(cloud::ui::qr_target_side(100), 140);
    // The divisor is the symbol plus a quiet zone of three modules on each side, 25 + 6 = 31.
    EXPECT_EQ(cloud::ui::qr_module_size(240, 25), 7) << "240 / 31, rounded down";
    // 140 / 183 rounds down to 0, which would draw nothing, so the minimum applies even though the
    // symbol then becomes wider than its target side.
    EXPECT_EQ(cloud::ui::qr_module_size(140, 177), 2) << "never under 2 points";
}

TEST(GroupQrSize, TheSymbolIsLevelMInTheSmallestVersion) {
    const std::optional<cloud::ui::QrModules> symbol = cloud::ui::encode_qr(kQrLink);
    ASSERT_TRUE(symbol);
    const qrcodegen::QrCode reference = level_m(kQrLink);
    // The side of a symbol follows from its version, so equal sizes mean that the same version was
    // chosen.
    ASSERT_EQ(symbol->size, reference.getSize());
    EXPECT_EQ(dark_modules(*symbol), dark_modules(reference));

    // A link whose version has room for a higher level, which the one-call encoder would take.
    std::string roomy = "morvic://join/ABCD-2345?server=";
    // Adds a letter at a time until the one-call encoder reports a level above medium, which
    // happens once the text needs a version with room to spare.
    while (qrcodegen::QrCode::encodeText(roomy.c_str(), qrcodegen::QrCode::Ecc::MEDIUM).getErrorCorrectionLevel() ==
           qrcodegen::QrCode::Ecc::MEDIUM)
        roomy += 'x';
    const std::optional<cloud::ui::QrModules> kept = cloud::ui::encode_qr(roomy);
    ASSERT_TRUE(kept);
    EXPECT_EQ(dark_modules(*kept), dark_modules(level_m(roomy)));
    // Shows that the text tells the two encoders apart; without this the comparison above could
    // pass for either of them.
    EXPECT_NE(dark_modules(*kept), dark_modules(qrcodegen::QrCode::encodeText(roomy.c_str(), qrcodegen::QrCode::Ecc::MEDIUM)));
    // At level M version 40 holds 2331 bytes, and small letters need the byte mode. The library
    // throws for such a text, while encode_qr gives an empty optional.
    EXPECT_FALSE(cloud::ui::encode_qr(std::string(3000, 'a'))) << "more than version 40 holds";
}

class GroupQrWindow : public CloudScreenTest {
protected:
    // The modules drawn last frame: black squares of the module size inside the symbol's
    // square, by their place from its corner less the quiet zone.
    std::set<Module> drawn_modules(float module) const {
        // The named node gives the symbol's square on screen, quiet zone included, as left, top,
        // right, bottom.
        const ui::gui::AccessNode& square = node("QR code for ABCD-2345");
        EXPECT_TRUE(square.bounds);
        const auto b = square.bounds.value_or(std::array<float, 4>{});
        std::set<Module> found;
        EXPECT_NE(meshes, nullptr);
        // The expectation above does not stop the function, so a missing mesh returns an empty set
        // before it would be read.
        if (!meshes) return found;
        for (const ImDrawList* list : meshes->CmdLists) {
            const ImVector<ImDrawVert>& v = list->VtxBuffer;
            // A filled rectangle is four vertices in a row with opposite corners at 0 and 2. Other
            // shapes have other vertex counts, so the scan moves on by one vertex until a square
            // matches.
            for (int i = 0; i + 3 < v.Size; ++i) {
                const bool black = v[i].col == IM_COL32_BLACK && v[i + 1].col == IM_COL32_BLACK &&
                                   v[i + 2].col == IM_COL32_BLACK && v[i + 3].col == IM_COL32_BLACK;
                const ImVec2 p = v[i].pos;
                // The comparison is exact: module sizes are whole points, so a black shape of any
                // other size is not taken for a module.
                if (!black || v[i + 2].pos.x - p.x != module || v[i + 2].pos.y - p.y != module) continue;
                if (p.x < b[0] || p.y < b[1] || p.x >= b[2] || p.y >= b[3]) continue;
                // With 7-point modules a square 21 points from the left edge is in column 3 of the
                // area, and less the quiet zone of 3 it is column 0 of the symbol.
                found.insert({int((p.x - b[0]) / module) - cloud::ui::kQrQuietModules,
                              int((p.y - b[1]) / module) - cloud::ui::kQrQuietModules});
                // Together with the loop's own step this passes all four vertices, so a square is
                // not read again from its second corner.
                i += 3;
            }
        }
        return found;
    }

    // Handed to the window, which sets it when "Close" is clicked; the window goes on being drawn,
    // as nothing here acts on it.
    bool close = false;
};

TEST_F(GroupQrWindow, TheDarkSquaresDrawnAreTheSymbolsModules) {
    screen = [&] { cloud::ui::group_qr_window("Class", kQrLink, "ABCD-2345", 320, cloud.status, close); };
    frames(2);
    const qrcodegen::QrCode reference = level_m(kQrLink);
    // 240 is the target side for the width 320 passed to the window. The size must be the one
    // really drawn, because drawn_modules skips squares of any other.
    const float module = cloud::ui::qr_module_size(240, reference.getSize());
    const auto bounds = node("QR code for ABCD-2345").bounds.value_or(std::array<float, 4>{});
    EXPECT_EQ(bounds[2] - bounds[0], float(reference.getSize() + 6) * module);
    EXPECT_EQ(drawn_modules(module), dark_modules(reference));
    EXPECT_TRUE(shows("Class"));
    EXPECT_TRUE(shows("Scan to join this group in Morvic"));
    EXPECT_TRUE(shows("ABCD-2345"));
}

// Only the symbol depends on the length of the link. The code, the copy and "Close" must still
// work, and the copied text is the full link, not a shortened one.
TEST_F(GroupQrWindow, ALinkTooLongLeavesTheAreaEmptyAndTheRestWorks) {
    const std::string link = "morvic://join/ABCD-2345?server=" + std::string(3000, 'x');
    screen = [&] { cloud::ui::group_qr_window("Class", link, "ABCD-2345", 320, cloud.status, close); };
    frames(2);
    EXPECT_FALSE(shows("QR code for ABCD-2345"));
    EXPECT_TRUE(shows("ABCD-2345"));
    click("Copy link");
    EXPECT_EQ(copied, std::vector<std::string>{link});
    EXPECT_EQ(cloud.status, "Copied invite link for ABCD-2345");
    click("Close");
    EXPECT_TRUE(close);
}

// The window as the Account window opens it.
class GroupQrOverAccount : public CloudScreenTest {
protected:
    void SetUp() override {
        cloud = signed_in();
        // Until the status is known the page shows just its title, so it is set before the first
        // frames.
        cloud.account_status.emplace();
        cloud.account_tab = 3;
        cloud.account_open = true;
        screen = [&] { cloud::ui::account_entry(cloud, saves); };
        frames(2);
    }
    void show_qr() {
        // Filling this optional is what opens the window, and emptying it is what closes it; the
        // values are the title, the code and the link.
        cloud.group_qr = cloud::GroupQr{"Class", "ABCD-2345", kQrLink};
        frames(4);
    }
    // The width of the open pop-up `id`.
    float popup_width(std::string_view id) const {
        // Hashes the name with no parent id, so it finds a pop-up opened under that bare name. If
        // none is open the test is marked failed and 0 is returned.
        const ImGuiID popup = ImHashStr(id.data(), id.size());
        for (const ImGuiPopupData& open : gui.toolkit()->OpenPopupStack)
            if (open.PopupId == popup && open.Window) return open.Window->Size.x;
        ADD_FAILURE() << id;
        return 0;
    }
};

TEST_F(GroupQrOverAccount, ItShowsWhileTheCodeIsChosenAndCloseClearsIt) {
    EXPECT_FALSE(shows("Scan to join this group in Morvic"));
    show_qr();
    EXPECT_TRUE(shows("Scan to join this group in Morvic"));
    const float padding = ImGui::GetStyle().WindowPadding.x;
    // 420 - 36 is 384, cut to the upper limit of 320; the window's padding is added on both sides.
    EXPECT_EQ(popup_width("group_invite_qr"), 320 + 2 * padding) << "clamp(420 - 36, 220, 320)";
    const qrcodegen::QrCode reference = level_m(kQrLink);
    const auto bounds = node("QR code for ABCD-2345").bounds.value_or(std::array<float, 4>{});
    EXPECT_EQ(bounds[2] - bounds[0], float(reference.getSize() + 6) * cloud::ui::qr_module_size(240, reference.getSize()));

    // Escape must leave both open: the code window, still on top, and the Account window under it.
    press(ImGuiKey_Escape);
    EXPECT_TRUE(cloud.account_open) << "Escape does not close the Account window under the code";
    EXPECT_TRUE(cloud.group_qr);

    click("Close");
    EXPECT_FALSE(cloud.group_qr);
    frames(2);
    EXPECT_FALSE(shows("Scan to join this group in Morvic"));
    EXPECT_TRUE(cloud.account_open);
}

TEST_F(GroupQrOverAccount, ANarrowScreenGivesTheSmallerSide) {
    // 256 - 36 gives 220, the lower limit of the width, and a width of 220 leads to the target
    // side of 196 used below.
    width = 256;
    show_qr();
    const qrcodegen::QrCode reference = level_m(kQrLink);
    const auto bounds = node("QR code for ABCD-2345").bounds.value_or(std::array<float, 4>{});
    EXPECT_EQ(bounds[2] - bounds[0], float(reference.getSize() + 6) * cloud::ui::qr_module_size(196, reference.getSize()));
}

// The code window is drawn as part of the Account window, so a chosen code alone does not bring it
// up.
TEST_F(GroupQrOverAccount, NothingShowsWhileTheAccountWindowIsClosed) {
    cloud.account_open = false;
    show_qr();
    EXPECT_FALSE(shows("Scan to join this group in Morvic"));
}

}  // namespace
