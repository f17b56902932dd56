#pragma once
// Every user-visible text, looked up by key in the "Localizable" table of the
// app language's folder (en.lproj or zh-Hans.lproj in the bundle).
#include <filesystem>
#include <string>

// The text of the key; the key itself when the table lacks it; empty when the
// language folder is missing.
std::string localizedText(const std::string& key);
// The text with every "?" replaced by the count text; in English "count_folder",
// "count_doc" and "count_page" give "N Folder(s)", "N Doc(s)", "N Page(s)".
std::string localizedCountText(const std::string& key, const std::string& count);
// A text of the bundle's own table in the platform's language choice (the Wi-Fi
// page's "PROLOGUE", "EPILOGUE", "FOOTER_FORMAT"); value when absent.
std::string bundleLocalizedString(const std::string& key, const std::string& value);
// A resource of the bundle in the app language: NAME in the language's
// folder (zh-Hans.lproj/privacy.html) when it has one, else the bundle's own.
std::filesystem::path localizedResourcePath(const std::string& name);
