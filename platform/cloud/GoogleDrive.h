#pragma once
// The Google Drive API v3 calls the backup makes, with the signed-in user's
// authoriser: listing files by query (first page only), creating a folder or
// a file, replacing a file's content by a media upload streamed from disk,
// and downloading a file's content (alt=media) into a local file. Each call
// blocks: run it on a background queue.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cloud {

struct DriveFile {
    std::string id, name, mimeType, modifiedTime;
    bool trashed = false, explicitlyTrashed = false;
};

class GoogleDriveService {
public:
    using Progress = std::function<void(std::uint64_t sent, std::uint64_t total)>;

    // Nothing (and the error) when the call failed.
    std::optional<std::vector<DriveFile>> listFiles(const std::string& query, int pageSize, const std::string& fields,
                                                    std::string* error = nullptr);
    // A new file's id; a folder has no content.
    std::optional<std::string> createFile(const std::string& name, const std::string& mimeType,
                                          const std::vector<std::string>& parents, const std::string& fields,
                                          std::string* error = nullptr);
    // Uploads the content of `local` as the file's content.
    bool updateContent(const std::string& fileId, const std::filesystem::path& local, const std::string& mimeType,
                       const std::string& fields, Progress progress, std::string* error = nullptr);
    bool download(const std::string& fileId, const std::filesystem::path& local, std::string* error = nullptr);
};

}  // namespace cloud
