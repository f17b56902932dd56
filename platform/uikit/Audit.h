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
//                              window or clipped by a view around it, where
//                              no scrolling brings it whole into view
//   outside SCREEN TEXT        a text field's text drawn past the field's box
//   untranslated SCREEN TEXT   in a language other than English, app text
//                              drawn in English
//   missing-image SCREEN NAME  an image name not in the resources
//   missing-glyph SCREEN TEXT  text with a character no installed font has,
//                              drawn as a box
// App text is told from user data by where it comes from: user data is
// marked where it is put on screen (Label::setText with user parts,
// Button::setUserTitle, ViewController::setUserTitle, the text typed into
// a field); everything else drawn is the app's own text, wherever in the
// code it was written. In a language other than English, app text is
// untranslated when it is a text of the English strings tables that the
// interface language's tables do not have, or when it holds an English
// word (lower-case letters) that the interface language's tables do not
// use (a brand name kept in Latin letters is used by them).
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
// Whether the frame being drawn is judged: the audit is on and the screen has
// settled (no animation, transition or scroll still running). A frame caught
// in motion shows views on their way in or out, which no user reads.
bool judging();
// Tests: the lines go to `lines` (each once) instead of the file; nullptr
// ends it.
void captureLines(std::vector<std::string>* lines);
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

    // In a language other than English, of app text: an English text of the
    // tables (whole or filled into a format) that is not also a text of the
    // interface's language, or a text holding an English word the interface
    // language's tables do not use.
    bool untranslated(const std::string& appText) const;
    bool englishInterface() const { return english_; }

private:
    struct Texts {
        std::vector<std::string> whole;  // normalized, placeholder-free
        std::vector<std::regex> formats;
        bool matches(const std::string& normalizedText) const;
    };
    static Texts collect(const std::vector<foundation::StringsTable>& tables, bool onlyLatin);
    bool foreignWord(const std::string& appText) const;
    Texts englishTexts_, localTexts_;
    std::vector<std::string> localLatinWords_;  // sorted
    bool english_;
};
// The tables the audit uses: the bundle's unless set (tests).
const TextTables& tables();
void setTables(std::shared_ptr<TextTables> t);

// Whether the label's text, laid out in `bounds`, is ellipsized or needs
// more lines than it may draw or its frame holds, leaves alone on a line the
// tail of a word broken where no line may break (a label with a line limit;
// a short line that starts between words or between Chinese words is
// whole), or runs past the window or a clipping view around it (scrolled
// content is meant to be clipped).
bool labelTextCut(const Label& label);
// What the label's cut text is: "cut", or "shortened" for user data in a
// label that truncates it.
std::string cutKind(const Label& label);
// The app's part of a text: the text without the user's parts.
std::string appPart(const std::string& text, const std::vector<std::string>& userParts);

// While it lives, the texts drawn on this thread hold these user parts
// (a label's marked parts, a field's typed text).
class UserTextScope {
public:
    explicit UserTextScope(const std::vector<std::string>& parts);
    ~UserTextScope();
    UserTextScope(const UserTextScope&) = delete;
    UserTextScope& operator=(const UserTextScope&) = delete;

private:
    const std::vector<std::string>* previous_;
};

// While it lives, the texts drawn on this thread are the platform's own
// print (the keyboard's key caps, such as the letters under a digit), not
// the app's: none of them is judged.
class PlatformTextScope {
public:
    PlatformTextScope();
    ~PlatformTextScope();
    PlatformTextScope(const PlatformTextScope&) = delete;
    PlatformTextScope& operator=(const PlatformTextScope&) = delete;

private:
    bool previous_;
};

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
// Every text drawn goes by here (the renderer's text drawing): its app
// part (without the user parts of the UserTextScope around the drawing),
// when untranslated, is written.
void textDrawn(const std::string& text);
// A text field drew `text` whose ink, as far as the clip let it show, covers
// `ink` (in the field's own coordinates): ink past the field's bounds runs
// over what lies beside the field, and is written as outside.
void fieldTextDrawn(const View& field, const std::string& text, const Rect& ink);
// A wrapping text the drawing had to end with an ellipsis (more lines than
// its rectangle holds), whatever the measuring of its label found: app text
// is written as cut, text holding the user parts of the UserTextScope around
// the drawing as shortened on purpose.
void textEllipsized(const std::string& text);

// Lets the image finder report names it cannot find.
void missingImage(const std::string& name);
// Lets the text drawing report a text some of whose characters no font has.
void missingGlyph(const std::string& text);

}  // namespace audit
}  // namespace uikit
