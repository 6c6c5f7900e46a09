// Entry points: connecting, disconnecting, native SQL and connection options.
#include "driver/api.h"
#include "driver/calldescs.h"
#include "driver/wide.h"
#include "util/errcodes.h"

// Each text and length pair is wrapped in NarrowIn, and the text and length it yields go to
// CD_Connect tagged kWidthAnsi. Unlike SQLConnectW, no refusal code is checked before the call, so
// any check of these texts is left to the descriptor's own path.
QMR_EXPORT SQLRETURN SQL_API SQLConnect(SQLHDBC dbc, SQLCHAR* dsn, SQLSMALLINT dsnLen, SQLCHAR* uid,
                                        SQLSMALLINT uidLen, SQLCHAR* pwd, SQLSMALLINT pwdLen) {
  NarrowIn d(dsn, dsnLen), u(uid, uidLen), p(pwd, pwdLen);
  return CallODBC(&CD_Connect, dbc, d.text(), d.length(), u.text(), u.length(), p.text(),
                  p.length(), kWidthAnsi);
}

QMR_EXPORT SQLRETURN SQL_API SQLConnectW(SQLHDBC dbc, SQLWCHAR* dsn, SQLSMALLINT dsnLen,
                                         SQLWCHAR* uid, SQLSMALLINT uidLen, SQLWCHAR* pwd,
                                         SQLSMALLINT pwdLen) {
  WideIn d(dsn, dsnLen), u(uid, uidLen), p(pwd, pwdLen);
  // A nonzero code from any of the three wide inputs fails the call on dbc through CallODBCRefuse.
  // CD_ConnectW is then never reached with those texts.
  if (int32_t code = DRV_FirstRefusal({&d, &u, &p})) return CallODBCRefuse(&CD_ConnectW, code, dbc);
  return CallODBC(&CD_ConnectW, dbc, d.text(), d.length(), u.text(), u.length(), p.text(),
                  p.length(), kWidthWide);
}

// Only the input text is wrapped here. The caller's output buffer, its capacity and its length
// pointer pass straight through to CD_DriverConnect.
QMR_EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC dbc, SQLHWND hwnd, SQLCHAR* in,
                                              SQLSMALLINT inLen, SQLCHAR* out, SQLSMALLINT outMax,
                                              SQLSMALLINT* outLen, SQLUSMALLINT completion) {
  NarrowIn text(in, inLen);
  return CallODBC(&CD_DriverConnect, dbc, hwnd, text.text(), text.length(), out, outMax, outLen,
                  completion, kWidthAnsi);
}

QMR_EXPORT SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC dbc, SQLHWND hwnd, SQLWCHAR* in,
                                               SQLSMALLINT inLen, SQLWCHAR* out, SQLSMALLINT outMax,
                                               SQLSMALLINT* outLen, SQLUSMALLINT completion) {
  WideIn text(in, inLen);
  // A refused input text ends the call before any output buffer is set up, so the caller's out and
  // outLen stay as they were.
  if (int32_t code = text.refusal()) return CallODBCRefuse(&CD_DriverConnectW, code, dbc);
  // WideOut is told whether the caller wants a length back. Kind::Small matches the SQLSMALLINT
  // length slot, and Flavour::Once makes the connect run a single time rather than again with a
  // larger buffer.
  WideOut result(out, outMax, outLen != nullptr, WideOut::Kind::Small, WideOut::Flavour::Once);
  // A capacity WideOut cannot accept is reported as ERR_INVALID_LENGTH on the connection, and no
  // connect is attempted.
  if (result.badCapacity()) return CallODBCRefuse(&CD_DriverConnectW, ERR_INVALID_LENGTH, dbc);
  // run calls the lambda with a DRV_Post, which is forwarded to CallODBCPost. The lambda hands the
  // driver the buffer, size and short length slot that WideOut supplies.
  const SQLRETURN rc = result.run(&CD_DriverConnectW, dbc, [&](const DRV_Post* post) {
    return CallODBCPost(&CD_DriverConnectW, post, dbc, hwnd, text.text(), text.length(),
                        result.buffer(), static_cast<int>(result.size()), result.smallLength(),
                        completion, kWidthWide);
  });
  // The caller's outLen is never passed to the call itself; it is written only here. A negative
  // units() leaves it untouched, and any other count is brought into SQLSMALLINT range by
  // DRV_ClampSmall.
  if (outLen != nullptr && result.units() >= 0) *outLen = DRV_ClampSmall(result.units());
  return rc;
}

QMR_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC dbc) { return CallODBC(&CD_Disconnect, dbc); }

QMR_EXPORT SQLRETURN SQL_API SQLNativeSql(SQLHDBC dbc, SQLCHAR* in, SQLINTEGER inLen, SQLCHAR* out,
                                          SQLINTEGER outMax, SQLINTEGER* outLen) {
  // TextCheck::Refuse makes the narrow input subject to a refusal check, which the NarrowIn of the
  // connect entry points is not given.
  NarrowIn text(in, inLen, TextCheck::Refuse);
  if (int32_t code = text.refusal()) return CallODBCRefuse(&CD_NativeSql, code, dbc);
  return CallODBC(&CD_NativeSql, dbc, text.text(), text.length(), out, outMax, outLen);
}

QMR_EXPORT SQLRETURN SQL_API SQLNativeSqlW(SQLHDBC dbc, SQLWCHAR* in, SQLINTEGER inLen,
                                           SQLWCHAR* out, SQLINTEGER outMax, SQLINTEGER* outLen) {
  WideIn text(in, inLen, TextCheck::Refuse);
  if (int32_t code = text.refusal()) return CallODBCRefuse(&CD_NativeSqlW, code, dbc);
  // Kind::Large matches the SQLINTEGER length slot. Flavour::Repeatable lets WideOut run the
  // translation again with a larger buffer, which SQLDriverConnectW does not allow.
  WideOut result(out, outMax, outLen != nullptr, WideOut::Kind::Large,
                 WideOut::Flavour::Repeatable);
  if (result.badCapacity()) return CallODBCRefuse(&CD_NativeSqlW, ERR_INVALID_LENGTH, dbc);
  const SQLRETURN rc = result.run(&CD_NativeSqlW, dbc, [&](const DRV_Post* post) {
    return CallODBCPost(&CD_NativeSqlW, post, dbc, text.text(), text.length(), result.buffer(),
                        static_cast<SQLINTEGER>(result.size()), result.largeLength());
  });
  // DRV_ClampInt brings the unit count into SQLINTEGER range; a negative count leaves outLen
  // untouched.
  if (outLen != nullptr && result.units() >= 0) *outLen = DRV_ClampInt(result.units());
  return rc;
}

// Each ANSI and wide option pair differs only in its descriptor and width tag. The option value is
// handed on unchanged, and any text it holds is handled past the dispatcher.
QMR_EXPORT SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC dbc, SQLUSMALLINT option, SQLULEN value) {
  return CallODBC(&CD_SetConnectOption, dbc, option, value, kWidthAnsi);
}

QMR_EXPORT SQLRETURN SQL_API SQLSetConnectOptionW(SQLHDBC dbc, SQLUSMALLINT option, SQLULEN value) {
  return CallODBC(&CD_SetConnectOptionW, dbc, option, value, kWidthWide);
}

QMR_EXPORT SQLRETURN SQL_API SQLGetConnectOption(SQLHDBC dbc, SQLUSMALLINT option,
                                                 SQLPOINTER value) {
  return CallODBC(&CD_GetConnectOption, dbc, option, value, kWidthAnsi);
}

QMR_EXPORT SQLRETURN SQL_API SQLGetConnectOptionW(SQLHDBC dbc, SQLUSMALLINT option,
                                                  SQLPOINTER value) {
  return CallODBC(&CD_GetConnectOptionW, dbc, option, value, kWidthWide);
}

QMR_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value,
                                               SQLINTEGER length) {
  return CallODBC(&CD_SetConnectAttr, dbc, attribute, value, length, kWidthAnsi);
}

QMR_EXPORT SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value,
                                                SQLINTEGER length) {
  return CallODBC(&CD_SetConnectAttrW, dbc, attribute, value, length, kWidthWide);
}

// For SQLGetConnectAttr, value, size and length go to the descriptor as given; no UTF-16
// conversion is set up here, unlike SQLNativeSqlW.
QMR_EXPORT SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value,
                                               SQLINTEGER size, SQLINTEGER* length) {
  return CallODBC(&CD_GetConnectAttr, dbc, attribute, value, size, length, kWidthAnsi);
}

QMR_EXPORT SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value,
                                                SQLINTEGER size, SQLINTEGER* length) {
  return CallODBC(&CD_GetConnectAttrW, dbc, attribute, value, size, length, kWidthWide);
}
