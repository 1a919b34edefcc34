/*
 * Makes this object the global Folders instance for its lifetime, clearing it on destruction.
 */
#include "support/fake_folders.h"

namespace tamsu::test {

FakeFolders::FakeFolders()
{
    Folders::setInstance(this);
}

FakeFolders::~FakeFolders()
{
    Folders::setInstance(nullptr);
}

} // namespace tamsu::test
