// Descriptor fields: the getter. Application descriptors and IPD records
// without a parameter description answer from their records; the IRD
// answers from the statement's result-column descriptions, an IPD record
// with a parameter description from that description.
#include <sql.h>
#include <sqlext.h>

#include <cstring>

#include "driver/coldesc.h"
#include "driver/desc.h"
#include "driver/descfield.h"
#include "driver/params.h"
#include "driver/rowset/typeinfo.h"
#include "driver/trace.h"
#include "util/copyout.h"
#include "util/errcodes.h"
#include "util/odbc_own.h"
#include "util/text_octets.h"

namespace {

// Size of the buffer TypeInfoText hands to the type-information lookup; the local buffer has one
// more byte so that a terminator always fits after 255 characters.
constexpr int64_t kTypeInfoBuffer = 255;

// Inclusive on both ends, so every group test built on it counts on the ODBC type codes between
// its bounds being exactly the types it means.
bool InRange(int t, int lo, int hi) { return t >= lo && t <= hi; }

bool IsApp(const DescHandle* d) {
  // ARD, APD and explicitly allocated descriptors are application descriptors; the IRD and IPD are
  // the implementation ones.
  return d->kind == kDescARD || d->kind == kDescAPD || d->kind == kDescExplicit;
}

// ---------------------------------------------------------------------------
// Answers by SQL type.

bool IsInterval(int t) { return InRange(t, SQL_INTERVAL_YEAR, SQL_INTERVAL_MINUTE_TO_SECOND); }

// The C types of the sized integers: signed and unsigned, 8 and 64 bits.
bool IsTinyOrBigC(int t) { return InRange(t, SQL_C_UTINYINT, SQL_C_SBIGINT); }
// The C types of the sized integers: signed and unsigned, 32 and 16 bits.
bool IsLongOrShortC(int t) { return InRange(t, SQL_C_ULONG, SQL_C_SSHORT); }
// NUMERIC to DOUBLE: the numeric SQL types of ODBC's core.
bool IsCoreNumeric(int t) { return InRange(t, SQL_NUMERIC, SQL_DOUBLE); }

// Maps a concise type to its verbose SQL_DESC_TYPE: the old and new date, time and timestamp codes
// give SQL_DATETIME, every interval gives SQL_INTERVAL, and all other types come back unchanged.
int VerboseOf(int t) {
  if (t == SQL_DATE || t == SQL_TIME || t == SQL_TIMESTAMP ||
      InRange(t, SQL_TYPE_DATE, SQL_TYPE_TIMESTAMP))
    return SQL_DATETIME;
  if (IsInterval(t)) return SQL_INTERVAL;
  return t;
}

// Interval codes keep their offset from SQL_INTERVAL_YEAR, so SQL_INTERVAL_MONTH (102) gives 102 -
// 101 + 1 = 2, SQL_CODE_MONTH. Types that are neither datetime nor interval give 0.
int DtCodeOf(int t) {
  if (t == SQL_DATE || t == SQL_TYPE_DATE) return SQL_CODE_DATE;
  if (t == SQL_TIME || t == SQL_TYPE_TIME) return SQL_CODE_TIME;
  if (t == SQL_TIMESTAMP || t == SQL_TYPE_TIMESTAMP) return SQL_CODE_TIMESTAMP;
  if (IsInterval(t)) return t - SQL_INTERVAL_YEAR + SQL_CODE_YEAR;
  return 0;
}

// Exact numerics are the C integer types, TINYINT, BIGINT, and NUMERIC through SMALLINT (NUMERIC,
// DECIMAL, INTEGER, SMALLINT).
bool ExactNumeric(int t) {
  return IsTinyOrBigC(t) || IsLongOrShortC(t) || t == SQL_TINYINT || t == SQL_BIGINT ||
         InRange(t, SQL_NUMERIC, SQL_SMALLINT);
}

// The floating types are described in decimal digits (15 and 7), as the
// catalog gives them, so their radix is 10 as well.
int RadixOf(int t) {
  // FLOAT through DOUBLE also covers REAL; any non-numeric type has no radix and reports 0.
  if (ExactNumeric(t) || InRange(t, SQL_FLOAT, SQL_DOUBLE)) return 10;
  return 0;
}

// Signed numeric SQL types; JDBC describes no unsigned ones.
bool SignedNumeric(int t) { return t == SQL_TINYINT || t == SQL_BIGINT || IsCoreNumeric(t); }

}  // namespace

// Octets of one value of type t; `len` is the column size and matters only for text (through
// TextOctetLength), binary and NUMERIC/DECIMAL. A DECIMAL of precision 10 gives 12; a type not
// listed gives 0.
int64_t DESC_OctetLength(int t, int64_t len) {
  switch (t) {
    // Bytes of the value in its binary form: a BIT and the 64-bit integers
    // take 1 and 8 (20 is the length of a BIGINT's text, not its octets).
    case SQL_C_UTINYINT:
    case SQL_C_STINYINT:
    case SQL_BIT:
    case SQL_TINYINT: return 1;
    case SQL_C_UBIGINT:
    case SQL_C_SBIGINT:
    case SQL_BIGINT: return 8;
    case SQL_C_ULONG:
    case SQL_C_SLONG:
    case SQL_INTEGER:
    case SQL_REAL: return 4;
    case SQL_C_USHORT:
    case SQL_C_SSHORT:
    case SQL_SMALLINT: return 2;
    case SQL_WLONGVARCHAR:
    case SQL_WVARCHAR:
    case SQL_WCHAR:
    case SQL_LONGVARCHAR:
    case SQL_CHAR:
    case SQL_VARCHAR: return TextOctetLength(len);
    case SQL_LONGVARBINARY:
    case SQL_VARBINARY:
    case SQL_BINARY: return len;
    case SQL_GUID:  // SQL_C_GUID
      return sizeof(SQLGUID);
    case SQL_NUMERIC:
    case SQL_DECIMAL: return len + 2;
    case SQL_FLOAT:
    case SQL_DOUBLE: return 8;
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME: return 6;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: return 16;
    // Intervals take the size of the ODBC interval structure.
    default: return IsInterval(t) ? static_cast<int64_t>(sizeof(SQL_INTERVAL_STRUCT)) : 0;
  }
}

namespace {

// SQL_DESC_LENGTH: the column size of every described SQL type (BIT,
// TINYINT, BIGINT, the long types and GUID among them).
uint64_t LengthOf(int t, uint64_t len) {
  // The list covers the C integer types, GUID through VARCHAR without SQL_UNKNOWN_TYPE (0), the
  // new datetime codes and intervals; SQL_DATE, SQL_TIME and SQL_TIMESTAMP fall inside the
  // GUID..VARCHAR range too. Any other type reports length 0.
  const bool listed = IsTinyOrBigC(t) || IsLongOrShortC(t) ||
                      (InRange(t, SQL_GUID, SQL_VARCHAR) && t != SQL_UNKNOWN_TYPE) ||
                      InRange(t, SQL_TYPE_DATE, SQL_TYPE_TIMESTAMP) || IsInterval(t);
  return listed ? len : 0;
}

// Integers and the core numerics report the column size as precision (INTEGER of size 10 gives
// 10). Time, timestamp and SECOND intervals report the scale instead, so TIMESTAMP with scale 3
// gives 3. Any other type gives 0.
int PrecisionOf(int t, int64_t len, int scale) {
  if (IsTinyOrBigC(t) || IsLongOrShortC(t) || t == SQL_TINYINT || t == SQL_BIGINT ||
      IsCoreNumeric(t))
    return static_cast<int>(len);
  if (t == SQL_TIME || t == SQL_TIMESTAMP || t == SQL_TYPE_TIME || t == SQL_TYPE_TIMESTAMP ||
      t == SQL_INTERVAL_SECOND)
    return scale;
  return 0;
}

// ---------------------------------------------------------------------------
// Output.

struct Out {
  // The descriptor that failures are recorded on, and that the pointer and text copies receive.
  DescHandle* desc;
  void* value;
  int64_t size;
  int64_t* length;
  // 'W' makes text() write wide text; any other value writes narrow text.
  int width;

  // The integer writers take no notice of `size` and always report success; the value is cut to
  // the writer's width before it is stored.
  int u16(int64_t v) const {
    DESC_PutU16(value, length, static_cast<uint16_t>(v));
    return 0;
  }
  int u32(int64_t v) const {
    DESC_PutU32(value, length, static_cast<uint32_t>(v));
    return 0;
  }
  int u64(uint64_t v) const {
    DESC_PutU64(value, length, v);
    return 0;
  }
  // Pointer and text answers return whatever the copy routine reports, so a cut text can reach the
  // caller through these.
  int ptr(const void* p) const { return DESC_PutPtr(desc, value, size, length, p); }
  int text(const char* t) const {
    return width == 'W' ? DESC_PutTextW(desc, value, size, length, t)
                        : DESC_PutText(desc, value, size, length, t);
  }
  int fail(int32_t code) const { return Fail(desc, code); }
};

// ---------------------------------------------------------------------------
// Field groups.

bool IrdOnly(int f) {
  // Fields only the IRD answers; DESC_GetField rejects them on every other kind with
  // ERR_DESC_TYPE_RANGE.
  switch (f) {
    case SQL_DESC_DISPLAY_SIZE:
    case SQL_DESC_UPDATABLE:
    case SQL_DESC_AUTO_UNIQUE_VALUE:
    case SQL_DESC_SEARCHABLE:
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_LABEL:
    case SQL_DESC_BASE_COLUMN_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
    case SQL_DESC_ROWVER:
    case QMR_DESC_KEY_COLUMN: return true;
    default: return false;
  }
}

// Fields of both implementation descriptors (IRD and IPD), refused on application descriptors.
bool ImplOnly(int f) {
  switch (f) {
    case SQL_DESC_UNSIGNED:
    case SQL_DESC_FIXED_PREC_SCALE:
    case SQL_DESC_CASE_SENSITIVE:
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_LOCAL_TYPE_NAME:
    case SQL_DESC_NULLABLE:
    case SQL_DESC_NAME:
    case SQL_DESC_UNNAMED: return true;
    default: return false;
  }
}

bool AppOnly(int f) {
  // The buffer pointers exist only on application descriptors.
  return f == SQL_DESC_OCTET_LENGTH_PTR || f == SQL_DESC_INDICATOR_PTR || f == SQL_DESC_DATA_PTR;
}

// Fields every kind answers; anything not in one of the groups is reported as unsupported.
bool CommonField(int f) {
  switch (f) {
    case SQL_DESC_TYPE:
    case SQL_DESC_CONCISE_TYPE:
    case SQL_DESC_DATETIME_INTERVAL_CODE:
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
    case SQL_DESC_LENGTH:
    case SQL_DESC_OCTET_LENGTH:
    case SQL_DESC_PRECISION:
    case SQL_DESC_SCALE:
    case SQL_DESC_NUM_PREC_RADIX: return true;
    default: return false;
  }
}

// The statement's answers about its result put their failure codes on the
// statement; the descriptor's caller reads them on the descriptor, and the
// statement keeps what it had pending (the answers run with it set aside).
int32_t StmtFailure(const PendingAside& aside) {
  // Passes on the code the statement call left behind; a failure that left none is reported as a
  // general error.
  return aside.left() != 0 ? aside.left() : ERR_GENERAL;
}

// Result columns of the IRD's statement: 0, or -1 with the code on the
// descriptor (S1010 before the statement is prepared).
int IrdCount(const Out& o, StmtHandle* stmt, uint16_t* n) {
  // A descriptor not tied to a statement has no result columns to count.
  if (stmt == nullptr) return o.fail(ERR_GENERAL);
  // The statement's pending code is set aside for the call and restored afterwards, so the
  // statement's own diagnostics are not disturbed.
  PendingAside aside(&stmt->diag);
  if (STMT_ResultColCount(stmt, n) != 0) return o.fail(StmtFailure(aside));
  return 0;
}

// Column `record` of the IRD's statement, or null with the code on the
// descriptor.
const JdbcColDesc* IrdColumn(const Out& o, StmtHandle* stmt, uint32_t record) {
  // No null check on stmt: DESC_GetField reaches this only after IrdCount has accepted the
  // statement.
  PendingAside aside(&stmt->diag);
  const JdbcColDesc* d = STMT_GetCol(stmt, record);
  if (d == nullptr) o.fail(StmtFailure(aside));
  return d;
}

// ---------------------------------------------------------------------------
// Header.

int GetHeader(const Out& o, int field) {
  // Returns 1 for a field that is not in the header, so the caller goes on to the record fields; 0
  // or below ends the call.
  DescHandle* desc = o.desc;
  StmtHandle* stmt = desc->stmt;
  switch (field) {
    case SQL_DESC_ARRAY_SIZE:
      if (!IsApp(desc)) return o.fail(ERR_DESC_TYPE_RANGE);
      // An ARD bound to a statement reports the statement cursor's rowset size rather than the
      // value stored on the descriptor; BIND_TYPE below follows the same rule.
      if (desc->kind == kDescARD && stmt != nullptr) return o.u64(stmt->cursor.rowsetSize);
      return o.u64(desc->arraySize);
    // The status pointer is answered for every kind.
    case SQL_DESC_ARRAY_STATUS_PTR: return o.ptr(desc->arrayStatus);
    case SQL_DESC_BIND_OFFSET_PTR:
      if (!IsApp(desc)) return o.fail(ERR_DESC_TYPE_RANGE);
      return o.ptr(desc->bindOffset);
    case SQL_DESC_BIND_TYPE:
      if (!IsApp(desc)) return o.fail(ERR_DESC_TYPE_RANGE);
      if (desc->kind == kDescARD && stmt != nullptr) return o.u32(stmt->bindType);
      return o.u32(desc->bindType);
    case SQL_DESC_ROWS_PROCESSED_PTR:
      // Rows processed belongs to the implementation descriptors only, the reverse of the array
      // fields.
      if (IsApp(desc)) return o.fail(ERR_DESC_TYPE_RANGE);
      return o.ptr(desc->rowsProcessed);
    case SQL_DESC_COUNT: {
      // The IRD's count is the number of result columns of its statement, not of any stored
      // records.
      if (desc->kind == kDescIRD) {
        uint16_t n = 0;
        if (IrdCount(o, stmt, &n) != 0) return -1;
        return o.u16(n);
      }
      return o.u16(DESC_Count(desc));
    }
    case SQL_DESC_ALLOC_TYPE: return o.u16(desc->allocType);
    default: return 1;  // not a header field
  }
}

// ---------------------------------------------------------------------------
// Implementation answers from a description (a result column, or a
// parameter's description).

const char* FullName(const JdbcColDesc* d) {
  // A non-empty label wins; an empty or missing label falls back to the column's name.
  const char* label = ColDescText(d, COLDESC_LABEL);
  return label != nullptr && label[0] != '\0' ? label : d->name;
}

// Looks up a per-column attribute the statement holds, keyed by field and column. The result is
// false with no statement or no entry, and u32/text are then left untouched. The 64-bit value of
// the lookup is dropped.
bool ColAttr(StmtHandle* stmt, int field, uint16_t col, uint32_t* u32, void** text) {
  uint32_t n = 0;
  void* p = nullptr;
  uint64_t eight = 0;
  if (stmt == nullptr || ATTR_LookupList(stmt->colAttrs, stmt->colAttrCount,
                                         static_cast<uint16_t>(field), col, &n, &p, &eight) == 0)
    return false;
  if (u32 != nullptr) *u32 = n;
  if (text != nullptr) *text = p;
  return true;
}

}  // namespace

// A negative answer means the type is not listed; FromDescription then chooses by type.
int DESC_TypeSearchable(ConnHandle* conn, int type) {
  return TypeInfoSearchable(conn, static_cast<int16_t>(type));
}

namespace {

// A text of the server's type information; empty when there is none.
int TypeInfoText(const Out& o, StmtHandle* stmt, uint16_t column, int type) {
  char buf[kTypeInfoBuffer + 1] = "";
  int64_t got = 0;
  // All interval types share one SQL_INTERVAL lookup.
  if (IsInterval(type)) type = SQL_INTERVAL;
  // With no statement the connection comes from the descriptor; with no connection either, the
  // answer is an empty text.
  ConnHandle* conn = stmt != nullptr ? stmt->conn : DESC_Conn(o.desc);
  if (conn != nullptr) {
    const DRV_Return rc =
        TypeInfoLookup(conn, column, static_cast<int16_t>(type), buf, kTypeInfoBuffer, &got);
    // A failed lookup or a NULL value empties the text instead of writing whatever partial result
    // was left.
    if ((rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) || got == SQL_NULL_DATA) buf[0] = '\0';
  }
  // Terminates the buffer even when the lookup filled all 255 bytes.
  buf[kTypeInfoBuffer] = '\0';
  return o.text(buf);
}

// `ird` tells a result column (true) from a parameter's description (false). `col` is the record
// number, used both for the statement's column attributes and for the descriptor's own record.
int FromDescription(const Out& o, int field, const JdbcColDesc* d, uint16_t col, bool ird) {
  StmtHandle* stmt = o.desc->stmt;
  const int t = d->sql_type;
  // The description's precision serves as the column size for length, octet length and precision.
  const int64_t len = d->precision;
  uint32_t extra = 0;
  void* extraText = nullptr;
  switch (field) {
    case SQL_DESC_TYPE: return o.u16(VerboseOf(t));
    case SQL_DESC_CONCISE_TYPE: return o.u16(t);
    case SQL_DESC_DATETIME_INTERVAL_CODE: return o.u16(DtCodeOf(t));
    case SQL_DESC_DATETIME_INTERVAL_PRECISION: {
      // Interval precision is not in the description; it comes from the descriptor's stored
      // record, and is 0 when there is none.
      const DescRec* rec = DESC_GetRec(o.desc, col);
      return o.u32(rec != nullptr ? rec->dtPrecision : 0);
    }
    case SQL_DESC_LENGTH: return o.u64(LengthOf(t, static_cast<uint64_t>(len)));
    case SQL_DESC_OCTET_LENGTH: return o.u64(static_cast<uint64_t>(DESC_OctetLength(t, len)));
    case SQL_DESC_PRECISION: return o.u16(PrecisionOf(t, len, d->scale));
    // Only NUMERIC and DECIMAL report a scale; a TIMESTAMP's scale shows up as its precision
    // instead.
    case SQL_DESC_SCALE: return o.u16(t == SQL_NUMERIC || t == SQL_DECIMAL ? d->scale : 0);
    case SQL_DESC_NUM_PREC_RADIX: return o.u32(RadixOf(t));
    // Everything except the signed numerics counts as unsigned, text types included.
    case SQL_DESC_UNSIGNED: return o.u16(SignedNumeric(t) ? SQL_FALSE : SQL_TRUE);
    // A type of the database's own fixed precision and scale (money), not
    // any number with a scale: NUMERIC(12,3) takes the precision it is given.
    case SQL_DESC_FIXED_PREC_SCALE: return o.u16(ColDescFixedPrecScale(d) ? SQL_TRUE : SQL_FALSE);
    case SQL_DESC_CASE_SENSITIVE:
      // A parameter description is case-sensitive. An IRD column of a non-character type is not. A
      // character column takes the statement's attribute and is case-sensitive without one.
      if (!ird) return o.u32(SQL_TRUE);
      if (!DESC_IsCharType(t)) return o.u32(SQL_FALSE);  // as SQLColAttribute
      if (ColAttr(stmt, field, col, &extra, nullptr)) return o.u32(extra);
      return o.u32(SQL_TRUE);
    case SQL_DESC_TYPE_NAME:
      // A result column's own type name, where the agent gives one: the
      // server's type table names the SQL type, not the column's type.
      if (ird && ColAttr(stmt, field, col, nullptr, &extraText) && extraText != nullptr &&
          static_cast<const char*>(extraText)[0] != '\0')
        return o.text(static_cast<const char*>(extraText));
      // Column 1 of the server's type information is the type name.
      return TypeInfoText(o, stmt, 1, t);
    case SQL_DESC_LOCAL_TYPE_NAME: return o.text("");
    // Parameter descriptions always report SQL_NULLABLE; only result columns read their own
    // nullability.
    case SQL_DESC_NULLABLE: return o.u16(ird ? ColDescNullable(d) : SQL_NULLABLE);
    case SQL_DESC_NAME: return o.text(FullName(d));
    case SQL_DESC_UNNAMED: return o.u16(FullName(d)[0] == '\0' ? SQL_UNNAMED : SQL_NAMED);
    case SQL_DESC_DISPLAY_SIZE:
      // A display size of 0 falls back to the column size.
      return o.u64(d->display_size != 0 ? d->display_size : static_cast<uint64_t>(len));
    case SQL_DESC_UPDATABLE: {
      if (ColAttr(stmt, field, col, &extra, nullptr)) return o.u16(extra);
      const uint32_t bits = ColDescUpdatable(d);
      // The stored value is one more than the ODBC code: 0 means unknown, and 2 gives 1.
      return o.u16(bits == 0 ? SQL_ATTR_READWRITE_UNKNOWN : bits - 1);
    }
    case SQL_DESC_AUTO_UNIQUE_VALUE:
      return o.u32(ColAttr(stmt, field, col, &extra, nullptr) ? extra : 0);
    case SQL_DESC_SEARCHABLE: {
      if (ColAttr(stmt, field, col, &extra, nullptr)) return o.u16(extra);
      // Without a per-column attribute, the connection's type listing decides. Unlisted character
      // types are searchable, the binary types (LONGVARBINARY through BINARY) are not, and all
      // others are basic.
      const int listed = DESC_TypeSearchable(stmt != nullptr ? stmt->conn : nullptr, t);
      if (listed >= 0) return o.u16(listed);
      if (t == SQL_WVARCHAR || t == SQL_WCHAR || t == SQL_CHAR || t == SQL_VARCHAR)
        return o.u16(SQL_PRED_SEARCHABLE);
      if (InRange(t, SQL_LONGVARBINARY, SQL_BINARY)) return o.u16(SQL_PRED_NONE);
      return o.u16(SQL_PRED_BASIC);
    }
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME: return o.text(ColDescText(d, COLDESC_TABLE));
    case SQL_DESC_SCHEMA_NAME: return o.text(ColDescText(d, COLDESC_SCHEMA));
    case SQL_DESC_CATALOG_NAME: return o.text(ColDescText(d, COLDESC_CATALOG));
    case SQL_DESC_LABEL: return o.text(FullName(d));
    case SQL_DESC_BASE_COLUMN_NAME:
      // The column's name in its table, not its label (`v AS vv` is `v`).
      if (ColAttr(stmt, QMR_DESC_EXPRESSION, col, &extra, nullptr) && extra == 1) return o.text("");
      if (ird && ColAttr(stmt, field, col, nullptr, &extraText) && extraText != nullptr)
        return o.text(static_cast<const char*>(extraText));
      return o.text(FullName(d));
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
      if (ColAttr(stmt, field, col, nullptr, &extraText) && extraText != nullptr)
        return o.text(static_cast<const char*>(extraText));
      // Columns 4 and 5 of the type information are the literal prefix and suffix.
      return TypeInfoText(o, stmt, field == SQL_DESC_LITERAL_PREFIX ? 4 : 5, t);
    case SQL_DESC_ROWVER: return o.u16(ColAttr(stmt, field, col, &extra, nullptr) ? extra : 0);
    case QMR_DESC_KEY_COLUMN: return o.u32(ColAttr(stmt, field, col, &extra, nullptr) ? extra : 0);
    default: return o.fail(ERR_NOT_SUPPORTED);
  }
}

// The bookmark column of an IRD.
int BookmarkField(const Out& o, int field) {
  // Record 0 of an IRD answers with fixed values, a CHAR of 8 bytes named BOOKMARK, without asking
  // the statement about its columns.
  switch (field) {
    case SQL_DESC_TYPE:
    case SQL_DESC_CONCISE_TYPE: return o.u16(SQL_CHAR);
    case SQL_DESC_NAME:
    case SQL_DESC_BASE_COLUMN_NAME:
    case SQL_DESC_LABEL: return o.text("BOOKMARK");
    case SQL_DESC_LENGTH:
    case SQL_DESC_OCTET_LENGTH:
    case SQL_DESC_DISPLAY_SIZE: return o.u64(8);
    case SQL_DESC_PRECISION:
    case SQL_DESC_SCALE:
    case SQL_DESC_DATETIME_INTERVAL_CODE:
    case SQL_DESC_NULLABLE:
    case SQL_DESC_UPDATABLE:
    case SQL_DESC_ROWVER:
    case SQL_DESC_UNNAMED:
    case SQL_DESC_SEARCHABLE:
    case SQL_DESC_FIXED_PREC_SCALE: return o.u16(0);
    case SQL_DESC_AUTO_UNIQUE_VALUE:
    case SQL_DESC_NUM_PREC_RADIX:
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
    case QMR_DESC_KEY_COLUMN: return o.u32(0);
    case SQL_DESC_UNSIGNED: return o.u16(SQL_TRUE);
    case SQL_DESC_CASE_SENSITIVE: return o.u32(SQL_TRUE);
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
    case SQL_DESC_LOCAL_TYPE_NAME: return o.text("");
    case SQL_DESC_TYPE_NAME: return TypeInfoText(o, o.desc->stmt, 1, SQL_CHAR);
    default: return o.fail(ERR_NOT_SUPPORTED);
  }
}

// A stored record (application descriptors, IPD records without a
// parameter description).
int FromRecord(const Out& o, int field, const DescRec* rec) {
  // Application descriptors report case sensitivity false and IPD records report it true;
  // nullability is always SQL_NULLABLE whatever the record holds.
  const bool ipd = o.desc->kind == kDescIPD;
  switch (field) {
    case SQL_DESC_TYPE: return o.u16(rec->type);
    case SQL_DESC_CONCISE_TYPE: return o.u16(rec->conciseType);
    case SQL_DESC_DATETIME_INTERVAL_CODE: return o.u16(rec->dtCode);
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
      return o.u32(static_cast<uint32_t>(rec->dtPrecision));
    case SQL_DESC_LENGTH: return o.u64(rec->length);
    case SQL_DESC_OCTET_LENGTH: return o.u64(static_cast<uint64_t>(rec->octetLength));
    case SQL_DESC_PRECISION: return o.u16(static_cast<uint16_t>(rec->precision));
    case SQL_DESC_SCALE: return o.u16(static_cast<uint16_t>(rec->scale));
    case SQL_DESC_NUM_PREC_RADIX: return o.u32(static_cast<uint32_t>(rec->radix));
    case SQL_DESC_OCTET_LENGTH_PTR: return o.ptr(rec->octetLengthPtr);
    case SQL_DESC_INDICATOR_PTR: return o.ptr(rec->indicator);
    case SQL_DESC_DATA_PTR: return o.ptr(rec->data);
    case SQL_DESC_PARAMETER_TYPE: return o.u16(static_cast<uint16_t>(rec->paramType));
    case SQL_DESC_NAME: return o.text(rec->name.c_str());
    case SQL_DESC_UNNAMED: return o.u16(static_cast<uint16_t>(rec->unnamed));
    case SQL_DESC_NULLABLE: return o.u16(SQL_NULLABLE);
    case SQL_DESC_UNSIGNED: return o.u16(SignedNumeric(rec->conciseType) ? SQL_FALSE : SQL_TRUE);
    case SQL_DESC_FIXED_PREC_SCALE: return o.u16(static_cast<uint16_t>(rec->fixedPrecScale));
    case SQL_DESC_CASE_SENSITIVE: return o.u32(ipd ? SQL_TRUE : SQL_FALSE);
    case SQL_DESC_TYPE_NAME: return TypeInfoText(o, o.desc->stmt, 1, rec->conciseType);
    case SQL_DESC_LOCAL_TYPE_NAME: return o.text("");
    default: return o.fail(ERR_NOT_SUPPORTED);
  }
}

}  // namespace

// The same fields GetHeader answers; keep the two lists in step.
bool DESC_IsHeaderField(int field) {
  switch (field) {
    case SQL_DESC_ARRAY_SIZE:
    case SQL_DESC_ARRAY_STATUS_PTR:
    case SQL_DESC_BIND_OFFSET_PTR:
    case SQL_DESC_BIND_TYPE:
    case SQL_DESC_ROWS_PROCESSED_PTR:
    case SQL_DESC_COUNT:
    case SQL_DESC_ALLOC_TYPE: return true;
    default: return false;
  }
}

int DESC_GetField(DescHandle* desc, uint16_t record, int16_t field, void* value, int64_t size,
                  int64_t* length, int width) {
  if (TRC_Active()) TRC_Printf("Descriptor Type: %s", DESC_KindName(desc));
  // Length is zeroed first, so a failure or SQL_NO_DATA leaves 0 rather than a stale value.
  if (length != nullptr) *length = 0;
  const Out o{desc, value, size, length, width};
  const int h = GetHeader(o, field);
  if (h <= 0) return h;

  // Which kinds have the field.
  const bool app = IsApp(desc);
  // The order matters: IRD-only fields are tested before the implementation fields, and
  // PARAMETER_TYPE is allowed on the IPD alone.
  if (IrdOnly(field)) {
    if (desc->kind != kDescIRD) return o.fail(ERR_DESC_TYPE_RANGE);
  } else if (ImplOnly(field)) {
    if (app) return o.fail(ERR_DESC_TYPE_RANGE);
  } else if (field == SQL_DESC_PARAMETER_TYPE) {
    if (desc->kind != kDescIPD) return o.fail(ERR_DESC_TYPE_RANGE);
  } else if (AppOnly(field)) {
    if (!app) return o.fail(ERR_DESC_TYPE_RANGE);
  } else if (!CommonField(field)) {
    return o.fail(ERR_NOT_SUPPORTED);
  }

  // Parameters have no record 0.
  if (record == 0 && (desc->kind == kDescIPD || desc->kind == kDescAPD))
    return o.fail(ERR_INVALID_DESC_INDEX);

  StmtHandle* stmt = desc->stmt;
  // IRD records come from the statement on every call. The count is fetched first so that a record
  // past the last column gives SQL_NO_DATA, not a failure.
  if (desc->kind == kDescIRD) {
    uint16_t n = 0;
    if (IrdCount(o, stmt, &n) != 0) return -1;
    if (record > n) return SQL_NO_DATA;
    if (record == 0) return BookmarkField(o, field);
    const JdbcColDesc* d = IrdColumn(o, stmt, record);
    if (d == nullptr) return -1;
    return FromDescription(o, field, d, record, true);
  }

  // Other kinds check against their stored record count; with 3 records, asking for record 4 gives
  // SQL_NO_DATA.
  if (record > DESC_Count(desc)) return SQL_NO_DATA;
  // Parameters are described before paramDescs is read, so the description is available on the
  // first request.
  if (desc->kind == kDescIPD && stmt != nullptr) STMT_DescribeParams(stmt);
  // Records beyond the described parameter count fall through to the stored record.
  if (desc->kind == kDescIPD && stmt != nullptr && stmt->paramDescs != nullptr &&
      record <= stmt->paramCount) {
    // The described parameter, but the record's own name, flags and
    // direction: those are what the application set.
    const DescRec* rec = DESC_GetRec(desc, record);
    switch (field) {
      case SQL_DESC_NAME:
      case SQL_DESC_UNNAMED:
      case SQL_DESC_PARAMETER_TYPE:
        // If the record is missing, these fields come from the description like the rest.
        if (rec != nullptr) return FromRecord(o, field, rec);
        break;
      default: break;
    }
    // Records are 1-based, while the description array starts at 0.
    return FromDescription(o, field, &stmt->paramDescs[record - 1], record, false);
  }
  const DescRec* rec = DESC_GetRec(desc, record);
  // Within the count but without a stored record, the call ends with a general error.
  if (rec == nullptr) return o.fail(ERR_GENERAL);
  return FromRecord(o, field, rec);
}
