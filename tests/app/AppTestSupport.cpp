/*
 * Creates or opens the general database in the test's data folder, closes that connection again
 * and stores the given settings through DECLenFUNCT, in order.
 */
#include "AppTestSupport.h"

#include "app/GeneralDb.h"

namespace apptest {

void ShellTest::storeSettingsBeforeStart(std::initializer_list<std::pair<const char*, const char*>> settings) {
    DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
    auto opened = GeneralDb::createOrOpen(dataFolder_);
    ASSERT_EQ(opened.outcome, GeneralDb::Outcome::Connected);
    opened.connection.close();
    for (const auto& [key, value] : settings) DECLenFUNCT::SetALGEMEEN(key, value);
}

}  // namespace apptest
