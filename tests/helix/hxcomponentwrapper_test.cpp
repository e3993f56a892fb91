/*
 * Pins down which object answers for a wrapper. One kind watches a window or text and forgets it
 * once it is destroyed, another is either a message itself or a view of a different one, and the
 * by-value kind owns a share of what it was given.
 */
#include "engine/ui/message.h"
#include "engine/ui/text.h"
#include "engine/ui/window.h"
#include "helix/hxcomponentwrapper.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using namespace ZB50;

TEST(ComponentWrapperTest, AWrapperOverAWindowLetsGoWhenTheWindowDies) {
    auto* window = new TWindow();
    hxIBaseComponentWrapper<TWindow> hasA(window);
    auto* text = new TText();
    hxIBaseComponentWrapper<TText> overText(text);
    EXPECT_EQ(hasA.wrappedGet(), window);
    EXPECT_EQ(overText.wrappedGet(), text);
    delete window;
    delete text;
    // Nobody told the wrappers about the deletes, so they must notice by themselves or be left
    // with dangling pointers.
    EXPECT_EQ(hasA.wrappedGet(), nullptr);
    EXPECT_EQ(overText.wrappedGet(), nullptr);
    // Pointing it at another window watches that one.
    TWindow other;
    // The local window is destroyed before hasA, so the wrapper has to let go once more when the
    // test ends.
    hasA.wrappedSet(&other);
    EXPECT_EQ(hasA.wrappedGet(), &other);
}

// An IS-A wrapper over messages, in both forms.
class MessageWrapper : public hxIComponentWrapper<TMessage> {
public:
    explicit MessageWrapper(const char* name) : hxIComponentWrapper<TMessage>(kButtonPress, name) {}
    explicit MessageWrapper(TMessage* viewed) { viewSet(viewed); }
};

TEST(ComponentWrapperTest, SelfObjectsActOnThemselvesAndViewsOnTheWrappedObject) {
    MessageWrapper self("own");
    EXPECT_FALSE(self.viewIs());
    EXPECT_EQ(self.targetGet(), static_cast<TMessage*>(&self));
    EXPECT_EQ(self.targetGet()->GetType(), kButtonPress);

    TMessage engine(kUserMessageBase, "engine");
    MessageWrapper view(&engine);
    EXPECT_TRUE(view.viewIs());
    EXPECT_EQ(view.targetGet(), &engine);
    // The cast picks the view constructor, as a bare nullptr would fit the name as well. A view of
    // null stays a view and does not fall back to itself.
    MessageWrapper overNothing(static_cast<TMessage*>(nullptr));
    EXPECT_TRUE(overNothing.viewIs());
    EXPECT_EQ(overNothing.targetGet(), nullptr);
}

TEST(ComponentWrapperTest, ByValueWrappersHoldTheirValue) {
    hxIBaseComponentRefWrapper<std::shared_ptr<std::string>> held(std::make_shared<std::string>("kept"));
    std::weak_ptr<std::string> watch = held.heldGet();
    EXPECT_EQ(*held.heldGet(), "kept");
    {
        auto* dropped = new hxIBaseComponentRefWrapper<std::shared_ptr<std::string>>(held.heldGet());
        delete dropped;
    }
    EXPECT_FALSE(watch.expired());
}

} // namespace
