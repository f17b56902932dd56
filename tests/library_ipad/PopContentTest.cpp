// The iPad pop-over container: the hosted screen of each content type with
// its values, the panel size, and which "popContentDismiss" closes which
// container and what the registry holds afterwards.
#include "tests/library_ipad/IPadTest.h"

#include "shell/ui/VQNamedPlaceholderVC.h"

namespace {

using foundation::Value;

class PopContentTest : public IPadTest {
protected:
    std::shared_ptr<VQNamedPlaceholderVC> hosted(const VQPopContentVC_iPad& pop) {
        return std::dynamic_pointer_cast<VQNamedPlaceholderVC>(pop.hostedScreen());
    }
};

TEST_F(PopContentTest, ThePanelHasTheSameSizeInBothOrientations) {
    for (auto screen : {uikit::Size{1024, 768}, uikit::Size{768, 1024}}) {
        auto s = VQPopContentVC_iPad::panelSize(screen);
        EXPECT_NEAR(s.width, 533.8, 0.05);
        EXPECT_NEAR(s.height, 606.8, 0.05);
    }
    launchPad();
    auto pop = present({{"contentType", Value(std::int64_t(7))}});
    ASSERT_TRUE(pop);
    auto expected = VQPopContentVC_iPad::panelSize(uikit::DeviceProfile::ipad().screenSize);
    EXPECT_NEAR(pop->contentView->frame().width(), expected.width, 0.01);
    EXPECT_NEAR(pop->contentView->frame().height(), expected.height, 0.01);
    EXPECT_EQ(pop->contentView->layer().cornerRadius, 12);
    // Centred, with the hosted stack filling the panel.
    EXPECT_NEAR(pop->contentView->frame().center().x, pop->view()->bounds().center().x, 0.01);
    EXPECT_EQ(pop->navigation()->view()->frame(), pop->contentView->bounds());
    // Faded in after appearing.
    advance(0.3);
    EXPECT_EQ(pop->contentView->alpha(), 1);
    EXPECT_EQ(pop->bgView->backgroundColor(), uikit::Color::black().withAlpha(0.2));
}

TEST_F(PopContentTest, EachContentTypeHostsItsScreenWithItsValues) {
    // What the container hands each screen (the picker's own reading of its
    // values is covered with the picker).
    VQScreenMakers::set("VQMoveVC_iPad", nullptr);
    VQScreenMakers::set("VQSelectVC_iPad", nullptr);
    launchPad();
    auto doc = savedDoc("D1", "Taxes");
    auto p1 = page(doc, 1), p2 = page(doc, 2);
    dm()->save();

    struct Case {
        int type;
        std::string screen;
        VQScreenMakers::Args args;
        std::function<void(const VQScreenMakers::Args&)> check;
    };
    using VQIPadArgs::arg;
    const std::vector<Case> cases = {
        {2, "VQSelectVC_iPad", {{"vqDoc", Value(doc)}, {"selectArray", foundation::Array{Value(p2)}}},
         [&](auto& a) {
             EXPECT_EQ(VQIPadArgs::object<VqDoc>(a, "vqDoc"), doc);
             EXPECT_EQ(VQIPadArgs::objects<VqFile>(a, "selectArray"), std::vector<std::shared_ptr<VqFile>>{p2});
             EXPECT_FALSE(arg(a, "dataArray").isArray());  // only handed on when the caller gave a list
         }},
        {3, "VQMoveVC_iPad", {{"vqDoc", Value(doc)}},
         [&](auto& a) {
             EXPECT_EQ(arg(a, "type").asInt(), 1);
             EXPECT_EQ(VQIPadArgs::objects<VqDoc>(a, "managerArray"), std::vector<std::shared_ptr<VqDoc>>{doc});
         }},
        {4, "VQMoveVC_iPad", {{"vqDoc", Value(doc)}},
         [&](auto& a) {
             EXPECT_EQ(arg(a, "type").asInt(), 0);
             EXPECT_EQ(VQIPadArgs::objects<VqDoc>(a, "managerArray"), std::vector<std::shared_ptr<VqDoc>>{doc});
         }},
        {4, "VQMoveVC_iPad", {}, [&](auto& a) { EXPECT_TRUE(a.find("type") == a.end()); }},
        {5, "VQPageDetailsVC_iPad", {{"vqDoc", Value(doc)}, {"currentIndex", Value(std::int64_t(1))}},
         [&](auto& a) { EXPECT_EQ(arg(a, "currentIndex").asInt(), 1); }},
        // Without vqFiles the reorder screen gets all saved pages of the document.
        {6, "VQReorderDocVC", {{"vqDoc", Value(doc)}},
         [&](auto& a) {
             EXPECT_EQ(VQIPadArgs::objects<VqFile>(a, "vqFiles"), (std::vector<std::shared_ptr<VqFile>>{p1, p2}));
         }},
        {6, "VQReorderDocVC", {{"vqDoc", Value(doc)}, {"vqFiles", foundation::Array{Value(p2)}}},
         [&](auto& a) {
             EXPECT_EQ(VQIPadArgs::objects<VqFile>(a, "vqFiles"), std::vector<std::shared_ptr<VqFile>>{p2});
         }},
        {7, "VQOCRVC", {{"ocrFiles", foundation::Array{Value(p1)}}},
         [&](auto& a) { EXPECT_EQ(VQIPadArgs::objects<VqFile>(a, "fileArray"), std::vector<std::shared_ptr<VqFile>>{p1}); }},
        {8, "VQAddSignVC", {{"vqFile", Value(p1)}, {"currentIndex", Value(std::int64_t(0))}},
         [&](auto& a) {
             EXPECT_EQ(VQIPadArgs::object<VqFile>(a, "vqfile"), p1);
             EXPECT_EQ(arg(a, "viewFrame").array().size(), 4u);
         }},
        {9, "VQFileAddSignVC", {{"vqFile", Value(p2)}, {"currentIndex", Value(std::int64_t(1))}},
         [&](auto& a) {
             EXPECT_EQ(VQIPadArgs::object<VqFile>(a, "vqFile"), p2);
             EXPECT_TRUE(arg(a, "signResult").isNil());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen + " " + std::to_string(c.type));
        auto args = c.args;
        args["contentType"] = Value(std::int64_t(c.type));
        auto pop = present(args);
        ASSERT_TRUE(pop);
        auto screen = hosted(*pop);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->className(), c.screen);
        EXPECT_EQ(pop->navigation()->viewControllers().front(), screen);
        EXPECT_EQ(registry->popContentVC, pop);
        c.check(screen->args);
        dismissPop();
        EXPECT_EQ(registry->popContentVC, nullptr);
        EXPECT_EQ(window().rootViewController()->presentedViewController(), nullptr);
    }
}

TEST_F(PopContentTest, ATypeOutsideTheTableHostsNothingButRegisters) {
    launchPad();
    for (int type : {0, 10}) {
        auto pop = present({{"contentType", Value(std::int64_t(type))}});
        ASSERT_TRUE(pop);
        EXPECT_FALSE(pop->hostedScreen());
        EXPECT_EQ(registry->popContentVC, pop);
        dismissPop();
        EXPECT_EQ(registry->popContentVC, nullptr);
    }
}

TEST_F(PopContentTest, ATypedDismissClosesOnlyItsOwnTypeAndAPlainOneClosesAny) {
    launchPad();
    auto pop = present({{"contentType", Value(std::int64_t(2))}});
    ASSERT_TRUE(pop);
    dismissPop(typeObject(6));
    EXPECT_EQ(window().rootViewController()->presentedViewController(), pop);
    EXPECT_EQ(registry->popContentVC, pop);
    // A tap on the dimmed background does nothing either.
    window().tap({10, 10});
    advance(0.4);
    EXPECT_EQ(window().rootViewController()->presentedViewController(), pop);

    dismissPop(typeObject(2));
    EXPECT_EQ(window().rootViewController()->presentedViewController(), nullptr);
    EXPECT_EQ(registry->popContentVC, nullptr);
    EXPECT_EQ(pop->contentView->alpha(), 0);
}

TEST_F(PopContentTest, ClosingAContainerOpenedInsideAnotherGivesTheRegistryBackToTheOuterOne) {
    launchPad();
    auto search = present({{"contentType", Value(std::int64_t(1))}});
    ASSERT_TRUE(search);
    // A reorder container presented from a screen inside the search panel,
    // not by the root: closing it used to leave the registry on the closed
    // one, so later screens took it for an open non-search container.
    auto reorder = present({{"contentType", Value(std::int64_t(6))}}, search->hostedScreen().get());
    ASSERT_TRUE(reorder);
    EXPECT_EQ(registry->popContentVC, reorder);
    dismissPop(typeObject(6));
    EXPECT_EQ(reorder->presentingViewController(), nullptr);
    EXPECT_EQ(window().rootViewController()->presentedViewController(), search);
    EXPECT_EQ(registry->popContentVC, search);
    EXPECT_EQ(std::dynamic_pointer_cast<VQPopContentVC_iPad>(registry->popContentVC)->contentType, 1u);

    // A plain dismiss closes everything that is open and clears the registry.
    auto again = present({{"contentType", Value(std::int64_t(6))}}, search->hostedScreen().get());
    EXPECT_EQ(registry->popContentVC, again);
    dismissPop();
    EXPECT_EQ(again->presentingViewController(), nullptr);
    EXPECT_EQ(registry->popContentVC, nullptr);
    EXPECT_EQ(window().rootViewController()->presentedViewController(), nullptr);
}

TEST_F(PopContentTest, ACallerThatClearedTheRegistryKeepsItCleared) {
    launchPad();
    auto pop = present({{"contentType", Value(std::int64_t(9))}});
    registry->popContentVC = nullptr;  // as the capture review does after saving
    dismissPop(typeObject(9));
    EXPECT_EQ(registry->popContentVC, nullptr);
}

}  // namespace

namespace {

TEST_F(PopContentTest, AHostedPlaceholderCanBeLeft) {
    // A screen of later work hosted in the panel still lets the user out.
    launchPad();
    auto pop = present({{"contentType", foundation::Value(std::int64_t(7))}});
    auto screen = std::dynamic_pointer_cast<VQNamedPlaceholderVC>(pop->hostedScreen());
    ASSERT_TRUE(screen);
    screen->cancelAction();
    advance(1);
    EXPECT_EQ(window().rootViewController()->presentedViewController(), nullptr);
    EXPECT_EQ(registry->popContentVC, nullptr);
}

}  // namespace
