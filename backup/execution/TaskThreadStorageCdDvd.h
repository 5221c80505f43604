#pragma once
// The CD/DVD destination kind: a storage with no working operation. A run with it copies
// nothing and ends with an error line (see TTaskThread).

#include "backup/execution/TaskThreadStorage.h"

class TCdDvdStorage : public TCustomStorage
{
public:
    using TCustomStorage::TCustomStorage;
};
