/*
 * Checks how wrappers find modal windows, either from the manager's stack or by walking up from a
 * window, and how a default focus set through a wrapper reaches the engine.
 */
#include "helix/hxcmodalwindowqf.h"
#include "helix/hxcwindowmanagerqf.h"
#include "helix/hxcwindowqf.h"
#include "tests/support/uitestkit.h"

#include <gtest/gtest.h>

namespace {

using namespace ZB50;
using uitest::ProbeModal;

class ModalWrapperTest : public uitest::UiFixture {};

TEST_F(ModalWrapperTest, TheScreenAndTheTopModalWindowComeFromTheManager) {
    hxCWindowManagerQF adapter;
    EXPECT_EQ(adapter.screenGet()->implGet(), root);
    // With nothing pushed, the root screen itself counts as the top modal window.
    EXPECT_EQ(adapter.topModalGet()->implGet(), root);

    auto* dialog = new ProbeModal(&journal, "dialog", TRect(0, 0, 100, 100));
    root->AddChild(dialog, true);
    manager.PushModal(dialog);
    // The same adapter now answers differently, so it asks the manager at each call.
    EXPECT_EQ(adapter.topModalGet()->implGet(), dialog);
    EXPECT_EQ(adapter.topModalGet()->nameGet(), hxStr("dialog"));
}

TEST_F(ModalWrapperTest, AWindowsModalWindowIsItsNearestModalAncestor) {
    auto* dialog = new ProbeModal(&journal, "dialog", TRect(0, 0, 100, 100));
    root->AddChild(dialog, true);
    // The dialog is not pushed here: ancestry decides, not the stack.
    uitest::Probe* inner = AddProbe(dialog, "inner", TRect(0, 0, 10, 10));
    EXPECT_EQ(hxCWindowQF(inner).modalWindowGet()->implGet(), dialog);
    // The search starts above the window, so a modal window does not find itself.
    EXPECT_EQ(hxCWindowQF(dialog).modalWindowGet()->implGet(), root);

    auto* loose = new uitest::Probe(&journal, "loose", TRect(0, 0, 1, 1));
    // Even without a modal ancestor a wrapper comes back, with nothing behind it.
    EXPECT_EQ(hxCWindowQF(loose).modalWindowGet()->implGet(), nullptr);
    delete loose;
}

TEST_F(ModalWrapperTest, TheDefaultFocusMovesAtOnceOnTheTopModalWindow) {
    auto* dialog = new ProbeModal(&journal, "dialog", TRect(0, 0, 100, 100));
    root->AddChild(dialog, true);
    // Pushed first, because the focus moves at once only on the top modal window.
    manager.PushModal(dialog);
    uitest::Probe* field = AddProbe(dialog, "field", TRect(0, 0, 10, 10));

    hxCModalWindowQF wrapper(dialog);
    wrapper.defaultFocusSet(std::make_shared<hxCWindowQF>(field));
    EXPECT_EQ(dialog->GetDefaultFocus(), field);
    EXPECT_EQ(manager.GetFocus(), field);

    // A wrapper over nothing ignores it.
    hxCModalWindowQF(nullptr).defaultFocusSet(std::make_shared<hxCWindowQF>(field));
}

} // namespace
