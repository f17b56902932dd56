#pragma once
// The pages of a JPEG export, in the order they leave and under the names
// they leave with. Every JPEG road takes its list from here: the staging run
// (a document's pages, ticked pages, the folder trees, so the zip and the
// export tool too) and Save to Photos.
//
// A page file's own name starts with the time the page was taken, so a page
// moved in its document would sort by that time, not by its place. The name
// a page leaves with starts with its place in the list, zero-padded to the
// list's width (at least three digits), then "_" and the page file's name:
// "001_20240315093000...jpg". Names then sort as the pages run.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class VqFile;

struct JpegPage {
    std::shared_ptr<VqFile> file;
    std::string place;  // its place in the list, zero-padded: "001"
    std::string name;   // the file name it leaves with: place, "_", the page file's name as one safe component
};

// The pages in the order given (a document's `files()`, or ticked pages in
// ticking order), each named by its place in that order.
std::vector<JpegPage> jpegPages(const std::vector<std::shared_ptr<VqFile>>& pages);

// "007" for place 7 (from 1) of a list of `count`: at least three digits,
// more when the count has more.
std::string jpegPagePlace(std::size_t place, std::size_t count);
