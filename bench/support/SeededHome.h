#pragma once
// A seeded library for the screen benchmarks: the process set up as the app
// on an iPhone (main run loop, resources, English) on a fresh home, with
// documents of given page counts drawn by the seeding tool.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class VqDoc;
namespace benchmark {
class State;
}
namespace uikit {
class Window;
}

namespace benchfixtures {

// Seeds a fresh home named `homeName` under the temporary folder with one
// document per (name, page count), its pages drawn, or the JPEGs of `photos`
// in turn when given; later calls with the same home return the documents
// already seeded. Null for a name that was not seeded.
std::shared_ptr<VqDoc> seededDocument(const std::string& homeName, const std::vector<std::pair<std::string, int>>& docs,
                                      const std::string& name, const std::filesystem::path& photos = {});

// Times `open` (which builds a screen and shows it in a window) to the first
// frame drawn at iPhone size, scale 3; closing the window is not timed.
void timeFirstFrame(benchmark::State& state, const std::function<std::shared_ptr<uikit::Window>()>& open);

}  // namespace benchfixtures
