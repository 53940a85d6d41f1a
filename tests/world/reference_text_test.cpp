// The script reference section of the mods folder's README.
#include <gtest/gtest.h>

#include "engine/world/reference_text.h"

using engine::world::reference_text;

TEST(ReferenceText, IsTheSectionFromReferenceToTips) {
    EXPECT_EQ(reference_text("# Mods\n## Reference\nspawn()\n## Tips\nhave fun\n"), "## Reference\nspawn()");
    EXPECT_EQ(reference_text("# Mods\n## Reference\nspawn()\n"), "## Reference\nspawn()\n");
    EXPECT_EQ(reference_text("# Mods\nno sections\n"), "# Mods\nno sections\n");
    // The search is for the plain sequence: a third hash sign matches from the second.
    EXPECT_EQ(reference_text("### Reference\nx\n## Tips\n"), "## Reference\nx");
    EXPECT_EQ(reference_text("## Tips\nfirst\n## Reference\nx"), "## Reference\nx");
}
