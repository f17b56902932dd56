#pragma once
// The interface audit: with LUMADOC_UI_AUDIT=FILE set, what a reader of the
// screen would see as faults is written to FILE, one line each, so a tour of
// the screens can fail on any of them. Without it nothing is checked.
//   cut SCREEN TEXT            app text drawn cut (ellipsized, more lines than
//                              it may draw or its frame holds, past the window)
//   shortened SCREEN TEXT      user data (a name) shortened by its label's
//                              truncation, as meant: not a fault
//   overlap SCREEN TEXT        drawn text covered by, or crossing, another
//                              control, picture, text or outline
//   outside SCREEN ID          a control or handle drawn partly outside its
//                              window or clipped by a view around it
//   untranslated SCREEN TEXT   in a language other than English, app text
//                              drawn in English
//   missing-image SCREEN NAME  an image name not in the resources
// App text is told from user data by where it comes from: the strings
// tables of the bundle (the app's and the platform's), whole texts and
// formats with their placeholders.
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/StringsFile.h"
#include "platform/uikit/Geometry.h"

namespace uikit {

class Label;
class View;

namespace audit {

bool enabled();
// The screen a view is on: the class of its view controller, else of the
// key window's front screen.
std::string screenOf(const View* view);
// The key window's front screen: presented screens first, then the shown
// screen of a navigation stack or a tab bar.
std::string frontScreen();
// Writes the line once per run.
void write(const std::string& kind, const std::string& screen, const std::string& what);

// The texts of the strings tables, English and the interface's language.
class TextTables {
public:
    // `english` and `local` hold the same tables (the app's, the
    // platform's...) in English and in the interface's language.
    TextTables(const std::vector<foundation::StringsTable>& english,
               const std::vector<foundation::StringsTable>& local, bool englishInterface);
    // The bundle's tables (every .strings file of en.lproj and of the first
    // preferred language's folder).
    static std::shared_ptr<TextTables> fromBundle();

    // A text of the tables (in either language), whole or filled into a format.
    bool isAppText(const std::string& text) const;
    // In a language other than English: an English text of the tables that
    // is not also a text of the interface's language.
    bool untranslated(const std::string& text) const;
    bool englishInterface() const { return english_; }

private:
    struct Texts {
        std::vector<std::string> whole;  // normalized, placeholder-free
        std::vector<std::regex> formats;
        bool matches(const std::string& normalizedText) const;
    };
    static Texts collect(const std::vector<foundation::StringsTable>& tables, bool onlyLatin);
    Texts englishTexts_, localTexts_;
    bool english_;
};
// The tables the audit uses: the bundle's unless set (tests).
const TextTables& tables();
void setTables(std::shared_ptr<TextTables> t);

// Whether the label's text, laid out in `bounds`, is ellipsized or needs
// more lines than it may draw or its frame holds, or runs past the window
// or a clipping view around it (scrolled content is meant to be clipped).
bool labelTextCut(const Label& label);
// What the label's cut text is: "cut", or "shortened" for user data in a
// label that truncates it.
std::string cutKind(const Label& label);

struct Finding {
    std::string kind, screen, what;
    bool operator==(const Finding&) const = default;
};
// The overlap and outside faults of the drawn tree under `root` (a window);
// `keyboard`: the keyboard's frame while it shows (the field being edited
// must stay above it); `statusBar`: the band the status bar covers.
std::vector<Finding> inspect(const View& root, std::optional<Rect> keyboard = std::nullopt,
                             std::optional<Rect> statusBar = std::nullopt);
// inspect(), written to the audit file.
void inspectWindow(const View& root, std::optional<Rect> keyboard);
// Every text drawn goes by here (the renderer's text drawing): untranslated
// app text is written.
void textDrawn(const std::string& text);

// Lets the image finder report names it cannot find.
void missingImage(const std::string& name);

}  // namespace audit
}  // namespace uikit
