// The agent's handle tables.
#include "drv_jdbc/j-handles.h"

// Each table is set up with its own tag, so a handle from one table is never found in another: a
// connection handle looked up as a statement misses.
HANDLE_TABLE gAgentEnvTable;
HANDLE_TABLE gAgentConnTable;
HANDLE_TABLE gAgentStmtTable;

// Constant-initialised: taken by the cursor library on any thread, whatever
// the order of start-up.
plat::RecursiveMutex AGT_FrontLock;

namespace {

// Turns on the table's lock only after HT_Init succeeded and returns the first nonzero code, so a
// table whose init failed gets no lock.
int InitOne(HANDLE_TABLE* t, uint32_t tag) {
  int rc = HT_Init(t, tag);
  if (rc == 0) rc = HT_EnableLock(t);
  return rc;
}

}  // namespace

// The tables are built in the order environment, connection, statement, stopping at the first
// failure. Any failure runs AGT_DoneTables over all three and returns ERR_NO_MEMORY, whatever code
// the handle layer gave.
int AGT_InitTables() {
  int rc = InitOne(&gAgentEnvTable, AGT_ENV_TAG);
  if (rc == 0) rc = InitOne(&gAgentConnTable, AGT_CONN_TAG);
  if (rc == 0) rc = InitOne(&gAgentStmtTable, AGT_STMT_TAG);
  if (rc != 0) {
    AGT_DoneTables();
    return ERR_NO_MEMORY;
  }
  return 0;
}

// Torn down in the reverse of the order AGT_InitTables builds them.
void AGT_DoneTables() {
  HT_Done(&gAgentStmtTable);
  HT_Done(&gAgentConnTable);
  HT_Done(&gAgentEnvTable);
}

// Ready means the environment table's slots exist; they are read under that table's own guard.
bool AGT_TablesReady() {
  HT_Guard g(&gAgentEnvTable);
  return gAgentEnvTable.slots != nullptr;
}

plat::Mutex& AGT_StatementRefLock() {
  // Allocated once on first use and never deleted, so the lock stays usable through static
  // destruction.
  static auto* lock = new plat::Mutex;
  return *lock;
}

void AGT_FreeStmtHandle(uint32_t h) {
  // HT_Free runs under the statement reference lock, so it waits for any code holding that lock.
  plat::Guard<plat::Mutex> g(AGT_StatementRefLock());
  HT_Free(&gAgentStmtTable, h);
}

// Each lookup casts to the one type its table holds.
JdbcEnv* AGT_Env(uint32_t h) { return static_cast<JdbcEnv*>(HT_Lookup(&gAgentEnvTable, h)); }
JdbcConn* AGT_Conn(uint32_t h) { return static_cast<JdbcConn*>(HT_Lookup(&gAgentConnTable, h)); }
JdbcStmt* AGT_Stmt(uint32_t h) { return static_cast<JdbcStmt*>(HT_Lookup(&gAgentStmtTable, h)); }
