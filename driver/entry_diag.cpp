// Entry points: diagnostics.
#include "driver/api.h"
#include "driver/calldescs.h"
#include "driver/wide.h"
#include "util/textconv.h"

namespace {

// Pairs the error descriptor chosen for the most specific handle with that handle; a null desc
// means no handle was given.
struct Picked {
  const CallDesc* desc;
  SQLHANDLE handle;
};

// SQLError reads the most specific handle it is given.
Picked PickError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, bool wide) {
  // The statement is checked first, then the connection, then the environment. For example,
  // SQLError(env, dbc, SQL_NULL_HSTMT, ...) reads the connection's diagnostics and ignores env.
  if (stmt != SQL_NULL_HSTMT) return {wide ? &CD_ErrorWStmt : &CD_ErrorStmt, stmt};
  if (dbc != SQL_NULL_HDBC) return {wide ? &CD_ErrorWDbc : &CD_ErrorDbc, dbc};
  if (env != SQL_NULL_HENV) return {wide ? &CD_ErrorWEnv : &CD_ErrorEnv, env};
  // With all three handles null there is nothing to read, and both SQLError entry points answer
  // SQL_INVALID_HANDLE.
  return {nullptr, nullptr};
}

// Maps a handle type to one of four descriptors; any other type yields null, which callers turn
// into SQL_INVALID_HANDLE. The handle itself is not checked here.
const CallDesc* PickDiag(SQLSMALLINT type, const CallDesc* env, const CallDesc* dbc,
                         const CallDesc* stmt, const CallDesc* desc) {
  switch (type) {
    case SQL_HANDLE_ENV: return env;
    case SQL_HANDLE_DBC: return dbc;
    case SQL_HANDLE_STMT: return stmt;
    case SQL_HANDLE_DESC: return desc;
    default: return nullptr;
  }
}

// The SQLSTATE goes through an 8-bit buffer and reaches the caller whatever
// the call returned.
void StateOut(const char* state, SQLWCHAR* out) {
  // A null state pointer skips the copy, and the call's return code stands.
  if (out != nullptr) utf8_to_utf16_copy(reinterpret_cast<char16_t*>(out), state, 6);
}

// SQLErrorW and SQLGetDiagRecW: the message comes back through the UTF-16
// conversion, which runs the call with room for it (once, or again with a
// larger buffer, as the flavour says). lead: the arguments the call takes
// before the state (the record number of SQLGetDiagRecW).
template <class... Lead>
SQLRETURN DiagRecordW(const CallDesc* d, SQLHANDLE handle, WideOut::Flavour flavour,
                      SQLWCHAR* state, SQLINTEGER* native, SQLWCHAR* msg, SQLSMALLINT size,
                      SQLSMALLINT* length, Lead... lead) {
  // state8 starts as an empty string, so if the call writes no state, the caller receives an empty
  // one.
  char state8[6] = "";
  SQLRETURN rc;
  // With a negative size, the call runs without a message buffer or length slot and sees the
  // negative size itself. The caller's length is not written, but the state still is.
  if (size < 0) {
    rc = CallODBC(d, handle, lead..., state8, native, nullptr, size, nullptr);
  } else {
    WideOut result(msg, size, length != nullptr, WideOut::Kind::Small, flavour, false);
    result.convertOnNoData();
    // lead... sits between the handle and state8: SQLGetDiagRecW puts its record number there, and
    // SQLErrorW passes nothing.
    rc = result.run(d, handle, [&](const DRV_Post* post) {
      return CallODBCPost(d, post, handle, lead..., state8, native, result.buffer(),
                          static_cast<int>(result.size()), result.smallLength());
    });
    // A negative units() leaves length untouched; otherwise the count is brought into SQLSMALLINT
    // range.
    if (length != nullptr && result.units() >= 0) *length = DRV_ClampSmall(result.units());
  }
  StateOut(state8, state);
  return rc;
}

}  // namespace

QMR_EXPORT SQLRETURN SQL_API SQLError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLCHAR* state,
                                      SQLINTEGER* native, SQLCHAR* msg, SQLSMALLINT size,
                                      SQLSMALLINT* length) {
  const Picked p = PickError(env, dbc, stmt, false);
  if (p.desc == nullptr) return SQL_INVALID_HANDLE;
  // The ANSI form passes the caller's state, message buffer, size and length pointer straight to
  // the chosen descriptor.
  return CallODBC(p.desc, p.handle, state, native, msg, size, length);
}

QMR_EXPORT SQLRETURN SQL_API SQLErrorW(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLWCHAR* state,
                                       SQLINTEGER* native, SQLWCHAR* msg, SQLSMALLINT size,
                                       SQLSMALLINT* length) {
  const Picked p = PickError(env, dbc, stmt, true);
  if (p.desc == nullptr) return SQL_INVALID_HANDLE;
  // SQLError consumes what it reports, so it runs once with room for any
  // message.
  return DiagRecordW(p.desc, p.handle, WideOut::Flavour::Once, state, native, msg, size, length);
}

QMR_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                           SQLCHAR* state, SQLINTEGER* native, SQLCHAR* msg,
                                           SQLSMALLINT size, SQLSMALLINT* length) {
  const CallDesc* d =
      PickDiag(type, &CD_GetDiagRecEnv, &CD_GetDiagRecDbc, &CD_GetDiagRecStmt, &CD_GetDiagRecDesc);
  if (d == nullptr) return SQL_INVALID_HANDLE;
  return CallODBC(d, handle, record, state, native, msg, size, length);
}

QMR_EXPORT SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                            SQLWCHAR* state, SQLINTEGER* native, SQLWCHAR* msg,
                                            SQLSMALLINT size, SQLSMALLINT* length) {
  const CallDesc* d = PickDiag(type, &CD_GetDiagRecWEnv, &CD_GetDiagRecWDbc, &CD_GetDiagRecWStmt,
                               &CD_GetDiagRecWDesc);
  if (d == nullptr) return SQL_INVALID_HANDLE;
  // A record read by number can be read again, so Repeatable lets the conversion rerun the call
  // with a larger buffer. record travels as lead, after the handle.
  return DiagRecordW(d, handle, WideOut::Flavour::Repeatable, state, native, msg, size, length,
                     record);
}

QMR_EXPORT SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                             SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT size,
                                             SQLSMALLINT* length) {
  const CallDesc* d = PickDiag(type, &CD_GetDiagFieldEnv, &CD_GetDiagFieldDbc, &CD_GetDiagFieldStmt,
                               &CD_GetDiagFieldDesc);
  if (d == nullptr) return SQL_INVALID_HANDLE;
  return CallODBC(d, handle, record, field, value, size, length, kWidthAnsi);
}

QMR_EXPORT SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle,
                                              SQLSMALLINT record, SQLSMALLINT field,
                                              SQLPOINTER value, SQLSMALLINT size,
                                              SQLSMALLINT* length) {
  const CallDesc* d = PickDiag(type, &CD_GetDiagFieldWEnv, &CD_GetDiagFieldWDbc,
                               &CD_GetDiagFieldWStmt, &CD_GetDiagFieldWDesc);
  if (d == nullptr) return SQL_INVALID_HANDLE;
  // The field value stays untyped and is handed on with kWidthWide; any conversion it needs
  // happens past the dispatcher.
  return CallODBC(d, handle, record, field, value, size, length, kWidthWide);
}
