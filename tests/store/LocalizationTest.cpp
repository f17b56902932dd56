/*
 * Checks text lookup against the bundle's English and Chinese string tables, and once against a
 * temporary bundle that lacks them. One test reads the table files directly; the others first set
 * a preferred language and then call the lookup functions, which take no language argument. That
 * choice and the main bundle path are process-wide, so a test that changes either one has to undo
 * it before the next test runs.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/StringsFile.h"
#include "store/Localization.h"
#include "tests/support/TempHome.h"

using foundation::Environment;

namespace {

// Every key the screens and services look up.
const char* const kKeys[] = {
    "title_Added", "title_added", "title_Added", "title_added", "title_Apply", "title_AutoDec",
    "title_AutoDecOff", "title_AutoDecOn", "title_Brightness", "title_Checkthephoto", "title_Compressed",
    "title_Compression", "title_Contrast", "title_Copy", "title_Copyto", "title_Create",
    "title_DefaultAutoDes", "title_DeleteF", "title_Doc", "title_DocInfo", "title_Email", "title_Fax",
    "title_FlashOff", "title_FlashOn", "title_Format", "title_Hold", "title_lastModify", "title_LastSel",
    "title_location", "title_LoginEmail", "title_Medium", "title_Modified", "title_MoveTo", "title_Noitems",
    "title_NoResult", "title_OCRDes", "title_OCRResults", "title_Off", "title_On", "title_Options",
    "title_OrderNum", "title_Original", "title_pages", "title_PdfStyle", "title_Print", "title_Recognize",
    "title_Recognizing", "title_ReorderDes", "title_ReorderDes1", "title_ReorderDes2", "title_resultContain",
    "title_Saturation", "title_Save", "title_scanfromphoto", "title_Search", "title_SearchD",
    "title_SearchF", "title_SearchF&D", "title_SelectDoc", "title_Sequence", "title_SetPw", "title_Settings",
    "title_Sharpness", "title_size", "title_Small", "title_today", "title_Use", "title_Version",
    "title_WifiDown", "title_yesterday", "Button_AddPage", "Button_AddSignature", "Button_Adjust",
    "Button_AllFiles", "Button_AllPage", "Button_Batch", "Button_Cancel", "Button_ChangeAccount",
    "Button_Clear", "Button_Close", "Button_Copy", "Button_Cover", "Button_Crop", "Button_Delete",
    "Button_DISCARD", "Button_DONE", "Button_Done", "Button_Face", "Button_Filter", "Button_Gotit",
    "Button_GoToSetting", "Button_Information", "Button_LogOut", "Button_More", "Button_Move",
    "Button_NewDoc", "Button_OCR", "Button_OCRCS", "Button_OCRExport", "Button_OCRLocal", "Button_OCRRe",
    "Button_OK", "Button_OniCloud", "Button_Reorder", "Button_Rotate", "Button_Save", "Button_SavePhotos",
    "Button_Scan", "Button_Send", "Button_SetasCover", "Button_Share", "Button_Single", "Button_SinglePage",
    "Button_Star", "Button_Starred", "Button_Touch", "alert_AddressCopy", "alert_AddStarred", "alert_Camera",
    "alert_CameraDes", "alert_CancelStar", "Alert_CantMove", "Alert_Cloud", "alert_CopySuccess",
    "alert_DeleteAllItem", "alert_DeleteDoc", "alert_DeleteFolder", "alert_DeleteOCR", "alert_DeleteOCR1",
    "Alert_DeletePage", "alert_DeleteSuccess", "alert_DeleteThisItem", "alert_DiscardOCR",
    "alert_DiscardPage", "alert_DontAllow", "Alert_Emailme", "alert_Face", "alert_FaceDes", "alert_TouchNA", "alert_TouchNADes", "alert_Biometry", "alert_BiometryDes",
    "Alert_FaildOniCloud", "Alert_GridView", "Alert_ListView", "alert_MaxNum", "alert_MiniNum",
    "Alert_MoreOptions", "alert_MoveSuccess", "Alert_NewFolder", "Alert_OniCloud", "Alert_OpeniCloud",
    "Alert_PwdNotMatch", "Alert_PwdOffSuccess", "Alert_PwdOnSuccess", "Alert_Rename", "Alert_RenameDoc",
    "Alert_RenameFolder", "Alert_Retake", "alert_SavePhotos", "Alert_Select", "Alert_SortBy", "alert_Touch",
    "Alert_Warning", "Setting_About", "Setting_Autosavetophotos_Details", "Setting_B&W1", "Setting_B&W2",
    "Setting_Backup", "Setting_Batchmode", "Setting_ChangePw", "Setting_Color1", "Setting_Color2",
    "Setting_ConfirmPw", "Setting_ConfirmPwd", "Setting_Defaultpdfsize", "Setting_EmailAddress",
    "Setting_Emailtome", "Setting_EnterEmail", "Setting_EnterNewPwd", "Setting_EnterPw", "Setting_Face", "Setting_Biometry", "Setting_BiometryDes",
    "Setting_FaceDes", "Setting_Feedback", "Setting_Filter", "Setting_FilterDes", "Setting_Gray",
    "Setting_Invalidemail", "Setting_LastFilter", "Setting_Opencaremawith", "Setting_Original",
    "Setting_privacy_policy", "Setting_SaveOri", "Setting_SaveScans", "Setting_Scan", "Setting_Security",
    "Setting_Sendfeedback", "Setting_ShowPagedetails", "Setting_Signature", "Setting_Singlemode",
    "Setting_StartWithcarema", "Setting_SynciCloud", "Setting_SynciCloudDes", "Setting_SynciCloudLast",
    "Setting_Touch", "Setting_TouchDes", "Setting_TurnOffPwd", "Setting_TurnOnPwd", "Setting_Warning",
    "Setting_wifiAddress", "Setting_wifidescribe", "Setting_WifiDrive", "Setting_WifiStep",
    "Setting_WifiStepS", "Sort_Ascend", "Sort_CTime", "Sort_Descending", "Sort_Kind", "Sort_MTime",
    "Sort_Name", "Sort_ShowSub", "Home_All_Scan", "Home_Docs", "Home_Folders", "Home_Recent",
    "Top_Deselectall", "Top_Select", "Top_SelectAll", "Count_doc", "count_doc", "count_folder", "count_page",
    "date_LM", "date_LW", "date_TM", "date_today", "date_TW", "date_yesterday", "OCR_AllCopy", "OCR_NoText",
    "OCR_SingleCopy", "rate_Des", "rate_Feedback", "rate_Now", "rate_Title", "Backup_Backupnow",
    "Backup_Failed", "Backup_Last", "Backup_restore", "Back_Success", "Restore_Failed", "Restore_Success",
    "Restore_Warn", "bp_Dropbox", "bp_google", "app_Create", "app_Name", "Search_Files", "Normal_Delete",
    "PROLOGUE", "EPILOGUE", "FOOTER_FORMAT", "alert_AccessWhere_Title", "alert_CameraAccessWhere",
    "alert_PhotosAccessWhere", "alert_PhotosUnread_Title", "alert_PhotosUnread", "alert_PhotosUnreadMore",
    "Restore_WarniCloud",
};

// Keys whose "?" is replaced by a number or a date.
const char* const kCountKeys[] = {"count_folder", "count_doc", "count_page", "Count_doc", "Top_Select",
                                  "title_Added", "title_Modified", "Setting_SynciCloudLast", "alert_MaxNum"};

// Holds a preferred language for the length of a scope. The destructor resets the environment
// instead of restoring an earlier list, so use these guards one after another: an inner guard that
// ends would also drop the choice of an outer one.
class Language {
public:
    // The list gets a single entry, so no second preference can supply a text when the first
    // language has none.
    explicit Language(const char* first) { Environment::setPreferredLanguages({first}); }
    ~Language() { Environment::reset(); }
};

}  // namespace

// The tables are read from disk rather than through localizedText, because localizedText answers
// an unknown key with the key itself and a gap in a table would then look like a text.
TEST(Localization, BothTablesHoldATextForEveryKey) {
    // These are the names of the .lproj folders, not device language tags such as "en-US" used in
    // the tests below.
    for (const char* lang : {"en", "zh-Hans"}) {
        auto table = foundation::loadStringsFile(foundation::Bundle::main().resourcePath() / (std::string(lang) + ".lproj") /
                                                 "Localizable.strings");
        // Stops the test here, since the loop below dereferences the table.
        ASSERT_TRUE(table) << lang;
        for (const char* key : kKeys) {
            auto it = table->find(key);
            // This has to be an ASSERT: the next check reads through the iterator, which is not
            // allowed at end(). An empty text, by contrast, is only recorded, and the remaining
            // keys are still checked.
            ASSERT_NE(it, table->end()) << lang << " lacks " << key;
            EXPECT_FALSE(it->second.empty()) << lang << " " << key;
        }
    }
}

// A count text marks the place for its number with "?". After filling, no "?" may be left and the
// number must be there, so a text that keeps a question mark of its own after the count goes in
// fails here.
TEST(Localization, CountTextsHoldNoQuestionMarkOfTheirOwn) {
    for (const char* lang : {"en-US", "zh-Hans-CN"}) {
        Language l(lang);
        for (const char* key : kCountKeys) {
            std::string text = localizedText(key);
            // Checked on the raw text first. Without a "?" in it, the check that none is left
            // would pass although nothing had been replaced.
            ASSERT_NE(text.find('?'), std::string::npos) << lang << " " << key << " has no place for the count";
            // The count is passed as text, which lets the same call fill in a date for keys such
            // as title_Modified.
            std::string filled = localizedCountText(key, "7");
            EXPECT_EQ(filled.find('?'), std::string::npos) << lang << " " << key << ": " << filled;
            EXPECT_NE(filled.find('7'), std::string::npos) << lang << " " << key;
        }
    }
}

// Only the start of the tag decides: "zh-Hant-TW" and "zh-Hans" both lead to Chinese texts, while
// "fr-FR", which has no table of its own here, falls back to English and gives "Today". A key that
// is in neither table comes back unchanged in both languages.
TEST(Localization, LanguageComesFromTheFirstTwoLetters) {
    struct Case {
        const char* first;
        const char* key;
        const char* want;
    } cases[] = {{"zh-Hant-TW", "date_today", "今天"}, {"fr-FR", "date_today", "Today"},
                 {"en-GB", "Button_Cancel", "Cancel"}, {"zh-Hans", "Button_Cancel", "取消"},
                 {"en-US", "no_such_key", "no_such_key"}, {"zh-Hans", "no_such_key", "no_such_key"}};
    for (const auto& c : cases) {
        // Made inside the loop, so the environment is reset between cases and no case inherits the
        // language of the one before.
        Language l(c.first);
        EXPECT_EQ(localizedText(c.key), c.want) << c.first << " " << c.key;
    }
}

// English changes the noun with the count, and the plural starts above one: "0" gives "0 Page",
// "1" gives "1 Page" and "12" gives "12 Pages". The keys count_doc and Count_doc differ only in
// case but have different texts, "1 Doc" and "Documents: 1", so the spelling of a key matters.
TEST(Localization, EnglishCountsSpellTheirNounChineseTextsTakeTheNumber) {
    {
        Language l("en-US");
        struct Case {
            const char *key, *count, *want;
        } cases[] = {{"count_page", "1", "1 Page"},     {"count_page", "0", "0 Page"},
                     {"count_page", "12", "12 Pages"},  {"count_folder", "2", "2 Folders"},
                     {"count_doc", "1", "1 Doc"},       {"Count_doc", "1", "Documents: 1"},
                     {"Top_Select", "3", "3 Selected"}};
        for (const auto& c : cases) EXPECT_EQ(localizedCountText(c.key, c.count), c.want) << c.key << c.count;
    }
    // The English guard has already gone out of scope, so its reset cannot undo this choice.
    Language l("zh-Hans-CN");
    // The Chinese texts have one form for all counts; the number simply takes the place of the
    // mark.
    EXPECT_EQ(localizedCountText("count_page", "12"), "12 页");
    EXPECT_EQ(localizedCountText("count_folder", "1"), "1 个文件夹");
}

// Tells two kinds of absence apart. With no folder for the chosen language the text is empty, and
// English does not step in even though its folder exists; with a folder but no table inside it,
// the key comes back.
TEST(Localization, MissingLanguageFolderGivesEmptyText) {
    // Declared before the guards, so the directory outlives them and is still there for each
    // lookup.
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "en.lproj");
    // Replaces the main bundle for the whole process, not just for this test, which is why the
    // last line sets the path again.
    foundation::Bundle::setMainPath(dir.path());
    {
        Language zh("zh-Hans");
        EXPECT_EQ(localizedText("date_today"), "");
    }
    Language en("en-US");
    EXPECT_EQ(localizedText("date_today"), "date_today");  // folder without a table: the key
    // Later tests in the same process need the real tables again. The checks above are EXPECTs, so
    // a failed one does not leave the test before this line is reached.
    foundation::Bundle::setMainPath(getenv("LUMADOC_BUNDLE"));
}

// bundleLocalizedString is a separate lookup from localizedText, so its choice of language is
// tested on its own.
TEST(Localization, WebPageTextsFollowThePlatformLanguageChoice) {
    {
        Language l("zh-Hant-TW");
        EXPECT_NE(bundleLocalizedString("FOOTER_FORMAT", ""), "");
        // "版本" proves that a Chinese text was found; the check for a non-empty text alone would
        // also accept the English one.
        EXPECT_NE(bundleLocalizedString("FOOTER_FORMAT", "").find("版本"), std::string::npos);
    }
    Language l("de-DE");
    // The format comes back with its %@ still in place, so filling in the value is left to whoever
    // asked for the text.
    EXPECT_NE(bundleLocalizedString("FOOTER_FORMAT", "").find("%@"), std::string::npos);
    EXPECT_EQ(bundleLocalizedString("NOT_THERE", ""), "");
}
