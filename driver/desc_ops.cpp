// SQLGetDescField, SQLSetDescField, SQLGetDescRec, SQLSetDescRec and
// SQLCopyDesc.
#include <sql.h>
#include <sqlext.h>

#include <cstring>

#include "driver/desc.h"
#include "driver/descfield.h"
#include "driver/ops.h"
#include "driver/trace.h"
#include "util/errcodes.h"

namespace {

// This caps a name read during a copy at 255 bytes. CopyName's array has one extra byte so a
// terminator always fits.
constexpr int64_t kNameBuffer = 255;

DRV_Return ToReturn(int rc) {
  // SQL_SUCCESS (0) and SQL_SUCCESS_WITH_INFO (1) pass through, so a truncated read (1) becomes a
  // warning. Any other value except SQL_NO_DATA, -1 included, becomes SQL_ERROR.
  switch (rc) {
    case SQL_SUCCESS: return SQL_SUCCESS;
    case SQL_SUCCESS_WITH_INFO: return SQL_SUCCESS_WITH_INFO;
    case SQL_NO_DATA: return SQL_NO_DATA;
    default: return SQL_ERROR;
  }
}

bool IsApp(const DescHandle* d) {
  // Explicitly allocated descriptors count as application descriptors alongside ARD and APD.
  return d->kind == kDescARD || d->kind == kDescAPD || d->kind == kDescExplicit;
}
bool IsRow(const DescHandle* d) { return d->kind == kDescARD || d->kind == kDescIRD; }

// ---------------------------------------------------------------------------
// Copying one field: read it from the source in its own width, write it to
// the target. A read failure's code moves to the target.

enum class Width { U16, U32, U64, Ptr };

// A field the source could not give fails the copy on the target.
int FailCopy(DescHandle* src, DescHandle* dst) {
  // The source's pending code, left by the failed read, is taken off the source and posted on the
  // target. Invalid descriptor index stands in when the source holds no code.
  const int32_t code = TakePending(src);
  return Fail(dst, code != 0 ? code : ERR_INVALID_DESC_INDEX);
}

// Each width is read into its own local and then widened into the pointer-sized value that
// DESC_SetField takes for every field. Signed widening keeps negatives: an int16 of -1 becomes
// intptr -1.
int CopyField(DescHandle* src, DescHandle* dst, int record, int16_t field, Width w) {
  int64_t got = 0;
  void* value = nullptr;
  int rc;
  switch (w) {
    case Width::U16: {
      int16_t v = 0;
      rc = DESC_GetField(src, static_cast<uint16_t>(record), field, &v, sizeof v, &got, 'A');
      value = reinterpret_cast<void*>(static_cast<intptr_t>(v));
      break;
    }
    case Width::U32: {
      int32_t v = 0;
      rc = DESC_GetField(src, static_cast<uint16_t>(record), field, &v, sizeof v, &got, 'A');
      value = reinterpret_cast<void*>(static_cast<intptr_t>(v));
      break;
    }
    case Width::U64: {
      int64_t v = 0;
      rc = DESC_GetField(src, static_cast<uint16_t>(record), field, &v, sizeof v, &got, 'A');
      value = reinterpret_cast<void*>(static_cast<intptr_t>(v));
      break;
    }
    case Width::Ptr:
    default:
      rc =
          DESC_GetField(src, static_cast<uint16_t>(record), field, &value, sizeof value, &got, 'A');
      break;
  }
  // A truncation result (1) still goes on to the set. Only errors and SQL_NO_DATA fail the copy.
  if (rc < 0 || rc == SQL_NO_DATA) return FailCopy(src, dst);
  return DESC_SetField(dst, static_cast<int16_t>(record), field, value, 0, 'A');
}

int CopyName(DescHandle* src, DescHandle* dst, int record) {
  // Zero-initialised, so a record without a name copies an empty name.
  char name[kNameBuffer + 1] = "";
  int64_t got = 0;
  // The size passed is kNameBuffer, not the array size, so the last array byte stays a terminator
  // even on a cut.
  const int rc = DESC_GetField(src, static_cast<uint16_t>(record), SQL_DESC_NAME, name, kNameBuffer,
                               &got, 'A');
  if (rc < 0 || rc == SQL_NO_DATA) return FailCopy(src, dst);
  ClearPending(src);  // a cut name is copied as cut
  return DESC_SetField(dst, static_cast<int16_t>(record), SQL_DESC_NAME, name, SQL_NTS, 'A');
}

// Bookmarks count only for a descriptor that belongs to a statement whose useBookmarks is nonzero.
bool BookmarksOn(const DescHandle* d) { return d->stmt != nullptr && d->stmt->useBookmarks != 0; }

int CopyDesc(DescHandle* src, DescHandle* dst) {
  const bool srcApp = IsApp(src);
  const bool dstApp = IsApp(dst);

  // Header.
  if (srcApp && dstApp && CopyField(src, dst, 0, SQL_DESC_ARRAY_SIZE, Width::U64) != 0) return -1;
  if (CopyField(src, dst, 0, SQL_DESC_ARRAY_STATUS_PTR, Width::Ptr) != 0) return -1;
  if (srcApp && dstApp) {
    if (CopyField(src, dst, 0, SQL_DESC_BIND_OFFSET_PTR, Width::Ptr) != 0) return -1;
    if (CopyField(src, dst, 0, SQL_DESC_BIND_TYPE, Width::U32) != 0) return -1;
  }
  // Setting the count truncates or grows the target's records to the source's count. The record
  // loop below then runs to that count.
  if (CopyField(src, dst, 0, SQL_DESC_COUNT, Width::U16) != 0) return -1;
  if (!srcApp && !dstApp && CopyField(src, dst, 0, SQL_DESC_ROWS_PROCESSED_PTR, Width::Ptr) != 0)
    return -1;

  // Records.
  const bool bookmark = IsRow(src) && IsRow(dst) && BookmarksOn(src) && BookmarksOn(dst);
  const bool bothApp = srcApp && dstApp;
  const bool bothImpl = !srcApp && !dstApp;
  const bool bothIpd = src->kind == kDescIPD && dst->kind == kDescIPD;
  // The first failing field ends the copy with -1. Fields and records already written to the
  // target stay.
  for (int r = bookmark ? 0 : 1; r <= DESC_Count(dst); ++r) {
    // The type goes first because setting it derives defaults. For example, SQL_NUMERIC resets
    // precision to 38 and scale to 0, and the PRECISION and SCALE copies further down put the
    // source's values back.
    if (CopyField(src, dst, r, SQL_DESC_TYPE, Width::U16) != 0) return -1;
    if (CopyField(src, dst, r, SQL_DESC_CONCISE_TYPE, Width::U16) != 0) return -1;
    // The interval code follows the type, since DESC_SetField derives the concise type from the
    // code and the record's current type.
    if (CopyField(src, dst, r, SQL_DESC_DATETIME_INTERVAL_CODE, Width::U16) != 0) return -1;
    if (CopyField(src, dst, r, SQL_DESC_DATETIME_INTERVAL_PRECISION, Width::U32) != 0) return -1;
    if (bothApp && CopyField(src, dst, r, SQL_DESC_INDICATOR_PTR, Width::Ptr) != 0) return -1;
    if (CopyField(src, dst, r, SQL_DESC_LENGTH, Width::U64) != 0) return -1;
    if (bothImpl && CopyName(src, dst, r) != 0) return -1;
    if (CopyField(src, dst, r, SQL_DESC_NUM_PREC_RADIX, Width::U32) != 0) return -1;
    if (CopyField(src, dst, r, SQL_DESC_OCTET_LENGTH, Width::U64) != 0) return -1;
    if (bothApp && CopyField(src, dst, r, SQL_DESC_OCTET_LENGTH_PTR, Width::Ptr) != 0) return -1;
    if (bothIpd && CopyField(src, dst, r, SQL_DESC_PARAMETER_TYPE, Width::U16) != 0) return -1;
    if (CopyField(src, dst, r, SQL_DESC_PRECISION, Width::U16) != 0) return -1;
    if (CopyField(src, dst, r, SQL_DESC_SCALE, Width::U16) != 0) return -1;
    if (bothIpd && CopyField(src, dst, r, SQL_DESC_UNNAMED, Width::U16) != 0) return -1;
    // The data pointer goes last. On an application target every other field here, apart from the
    // two pointer fields, clears rec->data when it is set.
    if (bothApp && CopyField(src, dst, r, SQL_DESC_DATA_PTR, Width::Ptr) != 0) return -1;
  }
  return 0;
}

bool StatementPrepared(const StmtHandle* s) {
  // Either the prepared flag or the prepared state counts.
  return s != nullptr && ((s->flags & kStmtFlagPrepared) != 0 || s->state == kStmtPrepared);
}

}  // namespace

DRV_Return DRV_GetDescFieldOp(void* h, va_list args) {
  auto* desc = static_cast<DescHandle*>(h);
  const int record = va_arg(args, int);
  const int field = va_arg(args, int);
  void* value = va_arg(args, void*);
  const int size = va_arg(args, int);
  auto* length = va_arg(args, SQLINTEGER*);
  const int width = va_arg(args, int);
  // A negative record number is accepted only for header fields, which are then read as record 0.
  if (record < 0 && !DESC_IsHeaderField(field)) return Fail(desc, ERR_INVALID_DESC_INDEX);
  int64_t got = 0;
  const int rc = DESC_GetField(desc, static_cast<uint16_t>(record < 0 ? 0 : record),
                               static_cast<int16_t>(field), value, size, &got, width);
  // The length is written only on success or truncation, and is clamped because SQLINTEGER is
  // 32-bit.
  if (length != nullptr && (rc == 0 || rc == 1))
    *length = static_cast<SQLINTEGER>(got > INT32_MAX ? INT32_MAX : got);
  return ToReturn(rc);
}

DRV_Return DRV_SetDescFieldOp(void* h, va_list args) {
  auto* desc = static_cast<DescHandle*>(h);
  const int record = va_arg(args, int);
  const int field = va_arg(args, int);
  void* value = va_arg(args, void*);
  const int length = va_arg(args, int);
  const int width = va_arg(args, int);
  // Header fields ignore the record number given and always go to record 0.
  const int16_t rec = DESC_IsHeaderField(field) ? 0 : static_cast<int16_t>(record);
  return ToReturn(DESC_SetField(desc, rec, static_cast<int16_t>(field), value, length, width));
}

DRV_Return DRV_GetDescRecOp(void* h, va_list args) {
  auto* desc = static_cast<DescHandle*>(h);
  const int record = va_arg(args, int);
  void* name = va_arg(args, void*);
  const int size = va_arg(args, int);
  auto* nameLength = va_arg(args, SQLSMALLINT*);
  auto* type = va_arg(args, SQLSMALLINT*);
  auto* subType = va_arg(args, SQLSMALLINT*);
  auto* octets = va_arg(args, SQLLEN*);
  auto* precision = va_arg(args, SQLSMALLINT*);
  auto* scale = va_arg(args, SQLSMALLINT*);
  auto* nullable = va_arg(args, SQLSMALLINT*);
  const int width = va_arg(args, int);
  // Fields are read in order: type, subtype, octet length, precision, scale, then nullable and
  // name. The first result other than 0 ends the call, and later outputs are left unwritten.
  if (record < 0) return Fail(desc, ERR_INVALID_DESC_INDEX);
  const auto rec = static_cast<uint16_t>(record);

  if (type != nullptr || subType != nullptr) {
    int16_t t = 0;
    const int rc = DESC_GetField(desc, rec, SQL_DESC_TYPE, &t, sizeof t, nullptr, width);
    if (rc != 0) return ToReturn(rc);
    if (type != nullptr) *type = t;
    // The subtype is 0 except for SQL_DATETIME and SQL_INTERVAL records, which report their
    // interval code.
    if (subType != nullptr) {
      *subType = 0;
      if (t == SQL_DATETIME || t == SQL_INTERVAL) {
        const int rc2 = DESC_GetField(desc, rec, SQL_DESC_DATETIME_INTERVAL_CODE, subType,
                                      sizeof *subType, nullptr, width);
        if (rc2 != 0) return ToReturn(rc2);
      }
    }
  }
  int rc = DESC_GetField(desc, rec, SQL_DESC_OCTET_LENGTH, octets, sizeof(SQLLEN), nullptr, width);
  if (rc == 0) rc = DESC_GetField(desc, rec, SQL_DESC_PRECISION, precision, 2, nullptr, width);
  if (rc == 0) rc = DESC_GetField(desc, rec, SQL_DESC_SCALE, scale, 2, nullptr, width);
  if (rc != 0) return ToReturn(rc);
  // Application descriptors return here, so nullable, name and nameLength are never written for
  // them.
  if (IsApp(desc)) return SQL_SUCCESS;

  rc = DESC_GetField(desc, rec, SQL_DESC_NULLABLE, nullable, 2, nullptr, width);
  if (rc != 0) return ToReturn(rc);
  // The wide entry point counts its name buffer and the name's length in
  // characters, as ODBC defines them.
  const bool wide = width == 'W';
  int64_t got = 0;
  // For 'W' the size in characters is turned into bytes and the byte count is halved back. For
  // example, size 10 reads up to 20 bytes, and a got of 14 reports a nameLength of 7.
  rc = DESC_GetField(desc, rec, SQL_DESC_NAME, name, wide ? 2 * static_cast<int64_t>(size) : size,
                     &got, width);
  if (rc == 0 || rc == 1) {
    const int64_t n = wide ? got / 2 : got;
    // The length is clamped to SQLSMALLINT's maximum.
    if (nameLength != nullptr) *nameLength = static_cast<SQLSMALLINT>(n > 32767 ? 32767 : n);
  }
  return ToReturn(rc);
}

DRV_Return DRV_SetDescRecOp(void* h, va_list args) {
  auto* desc = static_cast<DescHandle*>(h);
  const int record = va_arg(args, int);
  const int type = va_arg(args, int);
  const int subType = va_arg(args, int);
  const SQLLEN octets = va_arg(args, SQLLEN);
  const int precision = va_arg(args, int);
  const int scale = va_arg(args, int);
  void* data = va_arg(args, void*);
  auto* octetPtr = va_arg(args, SQLLEN*);
  auto* indicator = va_arg(args, SQLLEN*);
  // An IRD refuses the whole call before any field is touched.
  if (desc->kind == kDescIRD) return Fail(desc, ERR_IMPL_ROW_DESC);
  const auto rec = static_cast<int16_t>(record);
  auto asValue = [](intptr_t v) { return reinterpret_cast<void*>(v); };

  // Each field goes through DESC_SetField in a fixed order, and the first failure returns with
  // earlier fields already set. The type comes first because setting it resets precision and
  // scale, which are set after it.
  if (DESC_SetField(desc, rec, SQL_DESC_TYPE, asValue(type), 0, 'A') != 0) return SQL_ERROR;
  if ((type == SQL_DATETIME || type == SQL_INTERVAL) &&
      DESC_SetField(desc, rec, SQL_DESC_DATETIME_INTERVAL_CODE, asValue(subType), 0, 'A') != 0)
    return SQL_ERROR;
  if (DESC_SetField(desc, rec, SQL_DESC_OCTET_LENGTH, asValue(octets), 0, 'A') != 0)
    return SQL_ERROR;
  if (DESC_SetField(desc, rec, SQL_DESC_PRECISION, asValue(precision), 0, 'A') != 0)
    return SQL_ERROR;
  if (DESC_SetField(desc, rec, SQL_DESC_SCALE, asValue(scale), 0, 'A') != 0) return SQL_ERROR;
  // On an IPD the data pointer is accepted and not stored. On application descriptors the two
  // pointer fields after it do not clear the data pointer.
  if (DESC_SetField(desc, rec, SQL_DESC_DATA_PTR, data, 0, 'A') != 0) return SQL_ERROR;
  if (IsApp(desc)) {
    if (DESC_SetField(desc, rec, SQL_DESC_OCTET_LENGTH_PTR, octetPtr, 0, 'A') != 0)
      return SQL_ERROR;
    if (DESC_SetField(desc, rec, SQL_DESC_INDICATOR_PTR, indicator, 0, 'A') != 0) return SQL_ERROR;
  }
  return SQL_SUCCESS;
}

DRV_Return DRV_CopyDescOp(void* h, va_list args) {
  auto* src = static_cast<DescHandle*>(h);
  void* targetHandle = va_arg(args, void*);
  DescHandle* dst;
  {
    // The target is looked up by its handle number under the call lock.
    plat::Guard<plat::RecursiveMutex> g(DRV_CallLock());
    dst = DRV_LookupDesc(DRV_HandleNumber(targetHandle));
  }
  if (dst == nullptr || dst->tag != kTagDesc) return SQL_INVALID_HANDLE;
  // When source and target are the same handle, the diagnostics are kept, since clearing them
  // would also wipe the source's.
  if (dst != src) DIAG_Clear(&dst->diag);
  if (TRC_Active()) {
    TRC_Printf("Source Descriptor Type: %s", DESC_KindName(src));
    // This second trace line reports the target's kind.
    TRC_Printf("Source Descriptor Type: %s", DESC_KindName(dst));
  }
  // These checks post their errors on the target. A source IRD is accepted only once its statement
  // is prepared.
  if (dst->kind == kDescIRD) return Fail(dst, ERR_IMPL_ROW_DESC);
  if (src->kind == kDescIRD && !StatementPrepared(src->stmt))
    return Fail(dst, ERR_FUNCTION_SEQUENCE);
  // Copying a descriptor onto itself succeeds without doing anything, but only after the checks
  // above.
  if (dst == src) return SQL_SUCCESS;
  return CopyDesc(src, dst) == 0 ? SQL_SUCCESS : SQL_ERROR;
}
