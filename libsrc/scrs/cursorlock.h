// The cursor library's process-wide locks: made when the library is loaded
// (constant initialisation) and never torn down, so any caller may take
// them, whatever the order of start-up.
#ifndef QMR_SCRS_CURSORLOCK_H
#define QMR_SCRS_CURSORLOCK_H

#include "drv_jdbc/j-records.h"
#include "platform/lock.h"

// The library's lock is the agent's AGT_FrontLock (drv_jdbc/j-records.h):
// it guards the per-environment lists of connections (SCR_CONNENTRY), the
// row-version lists and a connection's key-column and catalog caches, which
// live on the agent's records; no other lock is taken while it is held.
// Held around the one question a cursor asks the agent for its fetch
// directions, so statements of one connection do not ask it at once.
extern plat::Mutex scr_InfoLock;

struct HASH_TABLE;
struct JdbcConn;
struct JdbcEnv;

// The library's fields of the agent's records: every use goes through
// these, which say the lock their fields are guarded by.
HASH_TABLE*& SCR_KeyColumnsOf(JdbcConn* c) REQUIRES(AGT_FrontLock);  // key-column cache
void*& SCR_CatalogOf(JdbcConn* c) REQUIRES(AGT_FrontLock);           // catalog cache
void*& SCR_ConnListOf(JdbcEnv* e) REQUIRES(AGT_FrontLock);           // SCR_CONNENTRY list
void*& SCR_RvcListOf(JdbcEnv* e) REQUIRES(AGT_FrontLock);            // row-version list

#endif
