// Environment records, their list and attributes.
#include "driver/env.h"

#include <sql.h>
#include <sqlext.h>

#include <new>

#include "driver/conn.h"
#include "driver/dispatch.h"
#include "driver/ops.h"
#include "driver/trace.h"
#include "util/errcodes.h"
#include "util/odbc_own.h"

namespace {

// Head of the process-wide environment list, newest first.
EnvHandle* gFirstEnv GUARDED_BY(DRV_CallLock()) = nullptr;
// Only ever incremented, so serial numbers are never reused; the third environment allocated gets
// serial 3 even if the first two were freed.
uint32_t gEnvCounter GUARDED_BY(DRV_CallLock()) = 0;

// Walking a pointer to each link lets the head be removed like any other entry. An environment not
// in the list leaves the list as it was, and its next is still cleared.
void unlink(EnvHandle* env) REQUIRES(DRV_CallLock()) {
  for (EnvHandle** p = &gFirstEnv; *p != nullptr; p = &(*p)->next) {
    if (*p == env) {
      *p = env->next;
      break;
    }
  }
  env->next = nullptr;
}

// Allocation shared by SQLAllocEnv (ODBC 2) and SQLAllocHandle (ODBC 3).
// The dispatcher holds the call lock around calls without a handle.
DRV_Return AllocEnv(va_list args, uint32_t version, const char* failText) {
  DRV_CallLock().AssertHeld();
  auto* out = va_arg(args, SQLHANDLE*);
  // Nothing exists yet that could carry a diagnostic.
  if (out == nullptr) return SQL_ERROR;
  *out = SQL_NULL_HANDLE;
  EnvHandle* env = ENV_Alloc();
  if (env == nullptr) return SQL_ERROR;
  env->odbcVersion = version;
  // EnvrOpen moves only an allocated environment to open, so the state check below is how a failed
  // open is seen.
  EnvrOpen(env);
  if (env->state != kEnvOpen) {
    if (TRC_Active()) TRC_Printf("%s", failText);
    ENV_Free(env);
    return SQL_ERROR;
  }
  uint32_t number = 0;
  // A nonzero return means no table slot was given; env->handle is still 0 then, so ENV_Free skips
  // HT_Free.
  if (HT_Alloc(&gEnvTable, &number, env) != 0) {
    ENV_Free(env);
    return SQL_ERROR;
  }
  env->handle = number;
  *out = DRV_HandleValue(number);
  return SQL_SUCCESS;
}

// The dispatcher holds the call lock around environment calls.
DRV_Return FreeEnv(EnvHandle* env) {
  DRV_CallLock().AssertHeld();
  // A connection with a running call blocks the free with a sequence error, and the environment
  // stays intact.
  if (ENV_AnyConnBusy(env)) return Fail(env, ERR_FUNCTION_SEQUENCE);
  ENV_Close(env);
  ENV_Free(env);
  return SQL_SUCCESS;
}

}  // namespace

EnvHandle* ENV_First() { return gFirstEnv; }
uint32_t ENV_Counter() { return gEnvCounter; }

EnvHandle* ENV_Alloc() {
  // With nothrow, an allocation failure returns null instead of throwing, and AllocEnv reports
  // SQL_ERROR.
  auto* env = new (std::nothrow) EnvHandle();
  if (env == nullptr) return nullptr;
  env->next = gFirstEnv;
  gFirstEnv = env;
  // Pre-increment makes the first serial 1, because the counter starts at 0.
  env->serial = ++gEnvCounter;
  return env;
}

void EnvrOpen(EnvHandle* env) {
  if (env->state == kEnvAllocated) env->state = kEnvOpen;
}

void ENV_Close(EnvHandle* env) {
  if (env->state != kEnvOpen) return;
  // The loop always takes the current head, so it ends only because CONN_Free unlinks each
  // connection.
  while (ConnHandle* conn = env->firstConn) {
    CONN_Close(conn);
    CONN_Free(conn);  // unlinks it from the environment
    delete conn;
  }
  env->state = kEnvAllocated;
}

void ENV_Free(EnvHandle* env) {
  // Recursive, so AllocEnv and FreeEnv, which already hold the call lock, can take it again.
  plat::Guard<plat::RecursiveMutex> g(DRV_CallLock());
  if (env->handle != 0) HT_Free(&gEnvTable, env->handle);
  unlink(env);
  DIAG_Clear(&env->diag);
  // The record is marked released before deletion, matching the tag rule of the handle records.
  env->tag = kTagReleased;
  env->state = kEnvReleased;
  delete env;
}

bool ENV_AnyConnBusy(const EnvHandle* env) {
  for (const ConnHandle* c = env->firstConn; c != nullptr; c = c->next)
    if (c->busy != nullptr) return true;
  return false;
}

DRV_Return DRV_AllocEnvOp(void*, va_list args) {
  return AllocEnv(args, SQL_OV_ODBC2, "SQLAllocEnv: EnvrOpen failed");
}

DRV_Return DRV_AllocHandleEnvOp(void*, va_list args) {
  return AllocEnv(args, SQL_OV_ODBC3, "SQLAllocHandle (SQL_HANDLE_ENV): EnvrOpen failed");
}

DRV_Return DRV_FreeEnvOp(void* h, va_list) { return FreeEnv(static_cast<EnvHandle*>(h)); }
DRV_Return DRV_FreeHandleEnvOp(void* h, va_list) { return FreeEnv(static_cast<EnvHandle*>(h)); }

DRV_Return DRV_SetEnvAttrOp(void* h, va_list args) {
  auto* env = static_cast<EnvHandle*>(h);
  const SQLINTEGER attribute = va_arg(args, SQLINTEGER);
  const uintptr_t value = reinterpret_cast<uintptr_t>(va_arg(args, SQLPOINTER));
  // Values outside the accepted range are ignored without a diagnostic.
  switch (attribute) {
    case SQL_ATTR_ODBC_VERSION:
      // Only SQL_OV_ODBC2 (2) and SQL_OV_ODBC3 (3) are stored.
      if (value == 2 || value == 3) env->odbcVersion = static_cast<uint32_t>(value);
      break;
    case SQL_ATTR_CONNECTION_POOLING:
      if (value <= 2) env->pooling = static_cast<uint32_t>(value);
      break;
    case SQL_ATTR_CP_MATCH:
      if (value <= 1) env->cpMatch = static_cast<uint32_t>(value);
      break;
    case SQL_ATTR_OUTPUT_NTS: {
      // Only the low 32 bits are compared, so a value of 0x100000001 stores 1.
      const uint32_t low = static_cast<uint32_t>(value);
      if (low <= 1) env->outputNts = low;
      break;
    }
    default: break;
  }
  return SQL_SUCCESS;
}

DRV_Return DRV_GetEnvAttrOp(void* h, va_list args) {
  auto* env = static_cast<EnvHandle*>(h);
  const SQLINTEGER attribute = va_arg(args, SQLINTEGER);
  auto* value = static_cast<SQLINTEGER*>(va_arg(args, SQLPOINTER));
  // A null value pointer returns success without writing anything.
  if (value == nullptr) return SQL_SUCCESS;
  switch (attribute) {
    case SQL_ATTR_ODBC_VERSION: *value = static_cast<SQLINTEGER>(env->odbcVersion); break;
    case SQL_ATTR_CONNECTION_POOLING: *value = static_cast<SQLINTEGER>(env->pooling); break;
    case SQL_ATTR_CP_MATCH: *value = static_cast<SQLINTEGER>(env->cpMatch); break;
    // A fixed answer that does not depend on the environment.
    case QMR_ENV_ATTR_1056: *value = 2; break;
    case SQL_ATTR_OUTPUT_NTS: *value = env->outputNts != 0 ? 1 : 0; break;
    // An unknown attribute leaves *value untouched and still returns success.
    default: break;
  }
  return SQL_SUCCESS;
}
