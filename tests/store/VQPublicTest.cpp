/*
 * Tests version comparison, the app's language number, the biometry type and notification
 * observers. The inputs are process-wide settings, such as the preferred languages and the current
 * biometric device, so each test sets them first, calls the static functions and resets what it
 * changed.
 */
#include <gtest/gtest.h>

#include "platform/auth/LocalAuthentication.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/VQNotification.h"
#include "store/VQPublic.h"

using foundation::Environment;

// Parts are compared as numbers from the left until one list ends: "10.0" is above "9.9", and
// "2.1" equals "2.1.7" because the 7 has no partner. A part that is not a number counts as 0, so
// "x.1" equals "0.1".
TEST(VQPublic, CompareVersionOnlyAsFarAsTheShorterListReaches) {
    struct Case {
        const char *a, *b;
        int want;
    } cases[] = {{"2.0.9", "2.1", -1}, {"10.0", "9.9", 1},  {"2.1", "2.1.0.3", 0}, {"2.1", "2.1.7", 0},
                 {"2.0.3", "2.1", -1}, {"2.1.7", "2.1", 0}, {"3", "2.9.9", 1},     {"x.1", "0.1", 0}};
    for (const auto& c : cases) EXPECT_EQ(VQPublic::compareVesionWithServerVersion(c.a, c.b), c.want) << c.a << " " << c.b;
}

TEST(VQPublic, LanguageFromTheFirstPreferredLanguage) {
    struct Case {
        const char* first;
        int lang;
    } cases[] = {{"zh-Hans-CN", 1}, {"zh-Hant-TW", 1}, {"en-CN", 0}, {"fr-FR", 0}, {"z", 0}};
    for (const auto& c : cases) {
        // The second entry is Chinese in all cases, yet "en-CN" still gives 0: neither it nor the
        // region has a say.
        Environment::setPreferredLanguages({c.first, "zh-Hans"});
        EXPECT_EQ(VQPublic::appLanguage(), c.lang) << c.first;
    }
    Environment::reset();
    EXPECT_EQ(VQPublic::twoLettersLanguageTitleWithValue(0), "en");
    EXPECT_EQ(VQPublic::twoLettersLanguageTitleWithValue(1), "zh-Hans");
    EXPECT_FALSE(VQPublic::twoLettersLanguageTitleWithValue(2));
    EXPECT_EQ(VQPublic::instance(), VQPublic::instance());
}

TEST(VQPublic, BiometryTypeOfTheDevice) {
    struct Case {
        auth::BiometricDevice device;
        int want;
    } cases[] = {{{auth::BiometryType::None, false, {}, {}}, 0},
                 {{auth::BiometryType::TouchID, true, {}, {}}, 1},
                 {{auth::BiometryType::FaceID, true, {}, {}}, 2},
                 {{auth::BiometryType::FaceID, false, {}, {}}, 0}};
    for (const auto& c : cases) {
        auth::BiometricDevice::setCurrent(c.device);
        EXPECT_EQ(VQPublic::getBiometryType(), c.want);
    }
    auth::BiometricDevice::resetFromEnvironment();
}

TEST(VQNotification, ObserversLiveAsLongAsTheirOwner) {
    auto screen = std::make_shared<int>(0);
    // The block holds a raw pointer, since capturing the shared pointer would make the observer
    // keep its own owner alive.
    VQNotification::addObserver(screen, [raw = screen.get()](const foundation::Notification& n) {
        *raw += n.object["changestar"].asBool() ? 10 : 1;
    }, "VQNotiDocHadChanged");
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged", foundation::Dictionary{{"changestar", true}});
    // 1 from the post without data plus 10 from the one with changestar set. Both arrived before
    // the post calls returned.
    EXPECT_EQ(*screen, 11);
    VQNotification::removeObserver(screen.get());
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    EXPECT_EQ(*screen, 11);
    VQNotification::PostNotificationWithName("VQNotiRecentLayout");  // nobody observes it
    EXPECT_EQ(foundation::NotificationCenter::defaultCenter().observerCount("VQNotiDocHadChanged"), 0u);
}
