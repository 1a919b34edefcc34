#pragma once

#include "platform/folders.h"

namespace tamsu::test {

// Platform folders the test chooses. Installs itself as Folders::instance() while it
// lives and restores the platform's when destroyed. Every folder is none until set.
class FakeFolders : public Folders {
public:
    FakeFolders();
    ~FakeFolders() override;
    FakeFolders(const FakeFolders &) = delete;
    FakeFolders &operator=(const FakeFolders &) = delete;

    std::optional<QString> downloads() const override { return downloadsFolder; }
    std::optional<QString> documents() const override { return documentsFolder; }
    std::optional<QString> applicationSupport() const override { return applicationSupportFolder; }
    std::optional<QString> temporary() const override { return temporaryFolder; }
    std::optional<QString> pictures() const override { return picturesFolder; }

    std::optional<QString> downloadsFolder;
    std::optional<QString> documentsFolder;
    std::optional<QString> applicationSupportFolder;
    std::optional<QString> temporaryFolder;
    std::optional<QString> picturesFolder;
};

} // namespace tamsu::test
