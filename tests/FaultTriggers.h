#pragma once
// For a test that makes a write fail through a trigger of its own: the connections opened while it
// lives fire triggers (the program's never do; core/Db.h).

#include "core/Db.h"

namespace testsupport {

struct FaultTriggers {
    FaultTriggers() { Db::allowTriggersForTests(true); }
    ~FaultTriggers() { Db::allowTriggersForTests(false); }
    FaultTriggers(const FaultTriggers&) = delete;
    FaultTriggers& operator=(const FaultTriggers&) = delete;
};

}  // namespace testsupport
