// The cells of catalog rows and the row hooks DRV_Fetch runs after each
// block of a catalog result (the type rewrite they apply is in
// j-catalog-types.cpp). A hook never touches a column the row buffer does
// not have.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drv_jdbc/j-catalog.h"
#include "drv_jdbc/j-sqltypes.h"
#include "drv_jdbc/j-wrap.h"
#include "util/sqllex.h"
#include "util/text_octets.h"
#include "util/textconv.h"

// ---------------------------------------------------------------------------
// Cells.

bool CatCell::IsNull() const { return col->ind[row] == COLSET_IND_NULL; }

void CatCell::SetNull(bool null) const { col->ind[row] = null ? COLSET_IND_NULL : 0; }

bool CatCell::Holds(uint32_t marker) const {
  const uint32_t v = static_cast<uint32_t>(Int());
  if (col->elem_size == 2) return (v & 0xFFFFu) == (marker & 0xFFFFu);
  return v == marker;
}

namespace {

unsigned char* Elem(const CatCell& c) {
  return c.col->data + static_cast<size_t>(c.row) * c.col->elem_size;
}

}  // namespace

int32_t CatCell::Int() const {
  const unsigned char* p = Elem(*this);
  switch (col->type) {
    case COLSET_VT_BIT:
    case COLSET_VT_UTINYINT: return p[0];
    case COLSET_VT_TINYINT: return static_cast<int8_t>(p[0]);
    case COLSET_VT_SMALLINT: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case COLSET_VT_USMALLINT: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case COLSET_VT_INTEGER:
    case COLSET_VT_UINTEGER: {
      int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    default: return 0;
  }
}

void CatCell::SetInt(int32_t v) const {
  unsigned char* p = Elem(*this);
  switch (col->type) {
    case COLSET_VT_BIT:
    case COLSET_VT_UTINYINT:
    case COLSET_VT_TINYINT: p[0] = static_cast<unsigned char>(v); break;
    case COLSET_VT_SMALLINT:
    case COLSET_VT_USMALLINT: {
      const uint16_t x = static_cast<uint16_t>(v);
      std::memcpy(p, &x, 2);
      break;
    }
    case COLSET_VT_INTEGER:
    case COLSET_VT_UINTEGER: std::memcpy(p, &v, 4); break;
    default: return;
  }
  SetNull(false);
}

void CatCell::SetText(const char* text) const {
  unsigned char* p = Elem(*this);
  const size_t size = col->elem_size;
  if (col->type == COLSET_VT_NTS) {
    if (size == 0) return;
    const size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(p, text, n);
    p[n] = '\0';
  } else if (col->type == COLSET_VT_WNTS) {
    if (size < 2) return;
    const size_t chars = size / 2 - 1;
    std::vector<char16_t> wide(chars + 1, 0);
    int64_t n = utf8_to_utf16(text, wide.data(), static_cast<int64_t>(chars));
    if (n < 0) {  // not UTF-8: its bytes as they are
      for (n = 0; text[n] != '\0' && static_cast<size_t>(n) < chars; ++n)
        wide[static_cast<size_t>(n)] = static_cast<unsigned char>(text[n]);
    }
    wide[static_cast<size_t>(n)] = 0;
    std::memcpy(p, wide.data(), 2 * (static_cast<size_t>(n) + 1));
  } else {
    return;
  }
  SetNull(false);
}

std::u16string catWideElement(const unsigned char* e, size_t size) {
  std::u16string out;
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t u;
    std::memcpy(&u, e + i, 2);
    if (u == 0) break;
    out.push_back(u);
  }
  return out;
}

std::string CatCell::Ascii() const {
  std::string out;
  if (IsNull()) return out;
  const unsigned char* p = Elem(*this);
  const size_t size = col->elem_size;
  if (col->type == COLSET_VT_NTS) {
    for (size_t i = 0; i < size && p[i] != 0; ++i) out.push_back(static_cast<char>(p[i]));
  } else if (col->type == COLSET_VT_WNTS) {
    for (char16_t u : catWideElement(p, size)) out.push_back(u < 0x80 ? static_cast<char>(u) : '?');
  }
  return out;
}

// ---------------------------------------------------------------------------
// Row hooks.

namespace {

CatCell At(COLSET* set, uint32_t odbcColumn, uint32_t row) {
  return CatCell{&set->cols[odbcColumn - 1], row};
}

// A NULL integer becomes the no-value marker the rewrite understands.
void MarkAbsent(const CatCell& c, uint32_t marker) {
  if (c.IsNull()) c.SetInt(static_cast<int32_t>(marker));
}

// NULL exactly when the cell holds the marker.
void NullIfMarker(const CatCell& c, uint32_t marker) { c.SetNull(c.Holds(marker)); }

// SQL_DATA_TYPE: the rewrite gives every known type a value, and a
// LONGVARCHAR's -1 shares its 16 bits with the marker; only a row of an
// unknown type is left without one.
void SqlTypeNullness(const CatCell& sqlType, const CatCell& dataType) {
  sqlType.SetNull(dataType.Int() == 0 && sqlType.Holds(CAT_NO_VALUE16));
}

bool Usable(const COLSET* set, uint32_t columns) {
  return set != nullptr && set->cols != nullptr && set->cols_used >= columns;
}

// The procedure name of a row as bytes to compare: an 8-bit name's own, a
// UTF-16 name's units as they lie.
std::string NameAt(const CatCell& c) {
  if (c.IsNull()) return {};
  const unsigned char* p = c.col->data + static_cast<size_t>(c.row) * c.col->elem_size;
  const size_t size = c.col->elem_size;
  if (c.col->type == COLSET_VT_WNTS) {
    const std::u16string w = catWideElement(p, size);
    return std::string(reinterpret_cast<const char*>(w.data()), 2 * w.size());
  }
  return std::string(reinterpret_cast<const char*>(p),
                     strnlen(reinterpret_cast<const char*>(p), size));
}

}  // namespace

namespace {

// Where the typed fields of one catalog row sit (1-based ODBC columns).
struct TypedColumns {
  uint32_t dataType, typeName, columnSize, bufferLength, decimalDigits, radix, sqlDataType,
      datetimeSub, octetLength;
};

// The rewrite of a row of SQLColumns or SQLProcedureColumns, whose NULL
// integers first become the markers the rewrite understands and end up NULL
// again when they still hold them.
void FixTypedRow(COLSET* set, uint32_t r, const TypedColumns& c, const CatTypeRules& rules) {
  const CatCell type = At(set, c.dataType, r), name = At(set, c.typeName, r),
                size = At(set, c.columnSize, r), buffer = At(set, c.bufferLength, r),
                digits = At(set, c.decimalDigits, r), sqlType = At(set, c.sqlDataType, r),
                sub = At(set, c.datetimeSub, r), octets = At(set, c.octetLength, r),
                radix = At(set, c.radix, r);
  MarkAbsent(buffer, CAT_NO_VALUE32);
  MarkAbsent(sqlType, CAT_NO_VALUE16);
  CatTypeFields f{&type, &name, &size, &buffer, &sqlType, &sub, &octets, &digits};
  f.radix = &radix;
  catFixType(f, rules);
  NullIfMarker(buffer, CAT_NO_VALUE32);
  SqlTypeNullness(sqlType, type);
  NullIfMarker(sub, CAT_NO_VALUE16);
  NullIfMarker(octets, CAT_NO_VALUE32);
}

constexpr int32_t kReturnValue = 5;  // COLUMN_TYPE of a function's result

// PostgreSQL's JDBC driver files the columns of a RETURNS TABLE function as
// return values beside the one it names "returnValue" for a function of
// one value; ODBC lists them as columns of the result set.
void TableColumnsAsResult(const JdbcStmt* s, const CatCell& kind, const CatCell& name) {
  if (s->conn == nullptr || (s->conn->sqlForms & SQLLEX_POSTGRESQL) == 0) return;
  if (kind.IsNull() || kind.Int() != kReturnValue || name.Ascii() == "returnValue") return;
  kind.SetInt(SQL_RESULT_COL);
}

// The OUT parameters of a function noted as returning a set of records are
// the columns of its result.
void SetColumnsAsResult(const JdbcStmt* s, const CatCell& kind, const CatCell& schema,
                        const CatCell& name) {
  if (s->setRoutines.empty() || kind.IsNull() || kind.Int() != SQL_PARAM_OUTPUT) return;
  if (s->setRoutines.count({NameAt(schema), NameAt(name)}) != 0) kind.SetInt(SQL_RESULT_COL);
}

// A PostgreSQL routine's parameters and result columns carry no type
// modifier, so a time or timestamp among them holds the server's default
// six fraction digits, which its columns answer too; its JDBC driver says 0.
void RoutineFraction(const JdbcStmt* s, const CatCell& type, const CatCell& scale) {
  if (s->conn == nullptr || (s->conn->sqlForms & SQLLEX_POSTGRESQL) == 0 || type.IsNull()) return;
  const int32_t t = type.Int();
  const bool timed = t == JDBC_TIME || t == JDBC_TIMESTAMP || t == JDBC_TIME_WITH_TIMEZONE ||
                     t == JDBC_TIMESTAMP_WITH_TIMEZONE;
  if (timed && (scale.IsNull() || scale.Int() == 0)) scale.SetInt(6);
}

// IS_NULLABLE says what NULLABLE says (HSQLDB gives a primary key's
// columns NULLABLE 0 and IS_NULLABLE "YES"); NULLABLE, the ODBC column,
// is the one kept.
void NullableText(const CatCell& nullable, const CatCell& text) {
  if (nullable.IsNull()) return;
  const int32_t n = nullable.Int();
  text.SetText(n == SQL_NO_NULLS ? "NO" : n == SQL_NULLABLE ? "YES" : "");
}

// A catalog name the database gives as empty text is no catalog: ODBC
// wants NULL where a catalog does not apply (Derby's '').
void EmptyAsNull(const CatCell& c) {
  if (!c.IsNull() && c.Ascii().empty()) c.SetNull(true);
}

// A routine's catalog by one rule in both procedure calls: empty text is
// none (Derby's procedures), and where the driver names the database for
// some routines and none for others (PostgreSQL's functions and
// procedures), every routine has the database.
void RoutineCatalog(const JdbcStmt* s, const CatCell& c) {
  EmptyAsNull(c);
  if (c.IsNull() && !s->routineCatalog.empty()) {
    c.SetNull(false);
    c.SetText(s->routineCatalog.c_str());
  }
}

// getFunctionColumns' COLUMN_TYPE (JDBC's functionColumnOut 3,
// functionReturn 4, functionColumnResult 5) as ODBC's.
void FunctionColumnType(const CatCell& kind) {
  if (kind.IsNull()) return;
  switch (kind.Int()) {
    case 3: kind.SetInt(SQL_PARAM_OUTPUT); break;
    case 4: kind.SetInt(SQL_RETURN_VALUE); break;
    case 5: kind.SetInt(SQL_RESULT_COL); break;
    default: break;
  }
}

// UTF-16 units of a text cell, as a JDBC String counts its characters: a
// byte of 8-bit text that starts a sequence is one, a four-byte sequence's
// first byte two.
size_t Units(const CatCell& c) {
  if (c.IsNull()) return 0;
  const unsigned char* p = c.col->data + static_cast<size_t>(c.row) * c.col->elem_size;
  const size_t size = c.col->elem_size;
  if (c.col->type == COLSET_VT_WNTS) return catWideElement(p, size).size();
  if (c.col->type != COLSET_VT_NTS) return 0;
  size_t n = 0;
  for (size_t i = 0; i < size && p[i] != 0; ++i)
    if ((p[i] & 0xC0) != 0x80) n += p[i] >= 0xF0 ? 2 : 1;
  return n;
}

// A default longer than COLUMN_DEF's width cannot be given without a cut:
// ODBC's answer is TRUNCATED, without quotes (the row buffer holds one
// character more than the width, to tell).
void DefaultOrTruncated(const CatCell& def) {
  constexpr size_t kDefaultChars = 254;
  if (Units(def) > kDefaultChars) def.SetText("TRUNCATED");
}

// The size the driver gives text whose own size tells nothing, where an
// application needs one for a buffer (a marker nothing describes is
// VARCHAR(255) too).
constexpr int32_t kBoundedTextChars = 255;

// A parameter or return value of unbounded text (PostgreSQL's text, and its
// varchar, whose length a routine drops; no other database has text
// parameters without a bound): an application binds a call's values with
// buffers of their described size, and long text of 2 GB is none it can
// allocate. Set PLCHR2VCHR gives its own size already.
void BoundedTextParameter(const JdbcStmt* s, int32_t jdbcType, const CatCell& kind,
                          const CatCell& type, const CatCell& size, const CatCell& buffer,
                          const CatCell& sqlType, const CatCell& octets) {
  if (s->conn == nullptr || (s->conn->sqlForms & SQLLEX_POSTGRESQL) == 0) return;
  if (jdbcType != JDBC_VARCHAR || kind.IsNull() || type.IsNull() || size.IsNull() ||
      size.Int() != INT32_MAX)
    return;
  const int32_t k = kind.Int();
  if (k != SQL_PARAM_INPUT && k != SQL_PARAM_INPUT_OUTPUT && k != SQL_PARAM_OUTPUT &&
      k != SQL_RETURN_VALUE)
    return;
  const int32_t t = type.Int();
  if (t != SQL_LONGVARCHAR && t != SQL_WLONGVARCHAR) return;
  const int32_t bounded = t == SQL_WLONGVARCHAR ? SQL_WVARCHAR : SQL_VARCHAR;
  type.SetInt(bounded);
  sqlType.SetInt(bounded);
  size.SetInt(kBoundedTextChars);
  for (const CatCell* c : {&buffer, &octets})
    c->SetInt(static_cast<int32_t>(TextOctetLength(kBoundedTextChars)));
}

}  // namespace

uint32_t catProceduresRowHook(JdbcStmt* s, COLSET* set) {
  if (!Usable(set, 1)) return 0;
  for (uint32_t r = 0; r < set->rows_held; ++r) RoutineCatalog(s, At(set, 1, r));
  return 0;
}

bool catVoidReturnRow(const COLSET& set, uint32_t r) {
  if (set.cols_used < 7) return false;
  const CatCell kind{const_cast<COLSET_COL*>(&set.cols[4]), r};
  const CatCell name{const_cast<COLSET_COL*>(&set.cols[6]), r};
  return !kind.IsNull() && kind.Int() == SQL_RETURN_VALUE && name.Ascii() == "void";
}

uint32_t catColumnsRowHook(JdbcStmt* s, COLSET* set) {
  if (!Usable(set, 18)) return 0;
  const CatTypeRules rules = catTypeRulesOf(s);
  for (uint32_t r = 0; r < set->rows_held; ++r) {
    FixTypedRow(set, r, {5, 6, 7, 8, 9, 10, 14, 15, 16}, rules);
    NullableText(At(set, 11, r), At(set, 18, r));
    EmptyAsNull(At(set, 1, r));
    DefaultOrTruncated(At(set, 13, r));
  }
  return 0;
}

uint32_t catCatalogRowHook(JdbcStmt* s, COLSET* set) {
  // SQLForeignKeys names two tables, each with its catalog.
  const bool twoTables = s->catalogKind == CAT_KIND_FOREIGN_KEYS;
  if (!Usable(set, twoTables ? 5 : 1)) return 0;
  for (uint32_t r = 0; r < set->rows_held; ++r) {
    EmptyAsNull(At(set, 1, r));
    if (twoTables) EmptyAsNull(At(set, 5, r));
  }
  return 0;
}

uint32_t catProcColumnsRowHook(JdbcStmt* s, COLSET* set) {
  if (!Usable(set, 19)) return 0;
  const CatTypeRules rules = catTypeRulesOf(s);
  // How many leading JDBC columns the fetch read: a JDBC 4 driver gives the
  // default, the position and the nullability of its own.
  const int32_t read = s->fetchColLimit < 0 ? 19 : s->fetchColLimit;
  for (uint32_t r = 0; r < set->rows_held; ++r) {
    const CatCell nullable = At(set, 19, r), def = At(set, 14, r), ordinal = At(set, 18, r);
    if (read < 19 || nullable.IsNull()) nullable.SetText("");
    if (read < 14) def.SetNull(true);
    DefaultOrTruncated(def);
    if (s->functionColumns) FunctionColumnType(At(set, 5, r));
    TableColumnsAsResult(s, At(set, 5, r), At(set, 4, r));
    SetColumnsAsResult(s, At(set, 5, r), At(set, 2, r), At(set, 3, r));
    RoutineCatalog(s, At(set, 1, r));
    RoutineFraction(s, At(set, 6, r), At(set, 10, r));
    const std::string proc = NameAt(At(set, 3, r));
    if (proc != s->lastProcName) {
      s->lastProcName = proc;
      s->procOrdinal = 0;
      s->procResultOrdinal = 0;
    }
    // Without the driver's own position, parameters count from 1 within
    // their procedure; only a return value is position 0. Result columns
    // count from 1 among themselves, whatever the driver says (PostgreSQL
    // gives 0, or counts on from the parameters).
    const CatCell kind = At(set, 5, r);
    const bool isReturn = !kind.IsNull() && kind.Int() == kReturnValue;
    const bool isResult = !kind.IsNull() && kind.Int() == SQL_RESULT_COL;
    if (isResult) {
      ordinal.SetNull(false);
      ordinal.SetInt(static_cast<int32_t>(++s->procResultOrdinal));
    } else {
      const uint32_t counted = isReturn ? 0 : ++s->procOrdinal;
      // getFunctionColumns' own position comes apart from the columns read.
      const bool driverOrdinal = read >= 18 || s->functionColumns;
      if (!driverOrdinal || ordinal.IsNull() || (!isReturn && ordinal.Int() == 0))
        ordinal.SetInt(static_cast<int32_t>(counted));
    }
    const int32_t jdbcType = At(set, 6, r).Int();
    FixTypedRow(set, r, {6, 7, 8, 9, 10, 11, 15, 16, 17}, rules);
    BoundedTextParameter(s, jdbcType, At(set, 5, r), At(set, 6, r), At(set, 8, r), At(set, 9, r),
                         At(set, 15, r), At(set, 17, r));
  }
  return 0;
}

uint32_t catSpecialColumnsRowHook(JdbcStmt* s, COLSET* set) {
  if (!Usable(set, 8)) return 0;
  const CatTypeRules rules = catTypeRulesOf(s);
  for (uint32_t r = 0; r < set->rows_held; ++r) {
    const CatCell type = At(set, 3, r), name = At(set, 4, r), size = At(set, 5, r),
                  buffer = At(set, 6, r), digits = At(set, 7, r);
    MarkAbsent(buffer, CAT_NO_VALUE32);
    CatTypeFields f;
    f.dataType = &type;
    f.typeName = &name;
    f.columnSize = &size;
    f.bufferLength = &buffer;
    f.decimalDigits = &digits;
    catFixType(f, rules);
    NullIfMarker(buffer, CAT_NO_VALUE32);
  }
  return 0;
}

uint32_t catTypeInfoRowHook(JdbcStmt* s, COLSET* set) {
  if (!Usable(set, 17)) return 0;
  CatTypeRules rules = catTypeRulesOf(s);
  rules.typeInfo = true;
  for (uint32_t r = 0; r < set->rows_held; ++r) {
    const CatCell type = At(set, 2, r), name = At(set, 1, r), sqlType = At(set, 16, r),
                  sub = At(set, 17, r), size = At(set, 3, r);
    MarkAbsent(sqlType, CAT_NO_VALUE16);
    const int32_t jdbcType = type.Int();
    const std::string typeName = name.Ascii();
    CatTypeFields f;
    f.dataType = &type;
    f.typeName = &name;
    f.sizeFact = &size;
    f.sqlDataType = &sqlType;
    f.datetimeSub = &sub;
    catFixType(f, rules);
    catFixTypeInfoRow(s, type, sqlType, At(set, 3, r), At(set, 14, r), At(set, 15, r));
    catFillTypeInfoGaps(jdbcType, type, At(set, 3, r), At(set, 6, r));
    if (Usable(set, 18)) {
      const CatCell unsignedAttr = At(set, 10, r), minScale = At(set, 14, r),
                    maxScale = At(set, 15, r), radix = At(set, 18, r),
                    caseSensitive = At(set, 8, r), fixed = At(set, 11, r);
      catTypeInfoFacts(
          jdbcType, typeName.c_str(),
          {&type, &size, &unsignedAttr, &minScale, &maxScale, &radix, &caseSensitive, &fixed});
    }
    SqlTypeNullness(sqlType, type);
    NullIfMarker(sub, CAT_NO_VALUE16);
  }
  return 0;
}

namespace {

constexpr int32_t kDistinct = 2001;
constexpr int32_t kSourceDataType = 22;  // getColumns' SOURCE_DATA_TYPE

// PostgreSQL's JDBC driver gives a domain over text the server's type
// modifier as its size, the length and the four bytes of the value's
// header; the octets, counted from that size, are made again from the
// length.
void DomainTextSize(const JdbcStmt* s, COLSET* set, uint32_t row, int16_t base) {
  constexpr int32_t kHeader = 4;
  if (s->conn == nullptr || (s->conn->sqlForms & SQLLEX_POSTGRESQL) == 0) return;
  if (!Usable(set, 16) || (base != SQL_CHAR && base != SQL_VARCHAR)) return;
  const CatCell size = At(set, 7, row);
  if (size.IsNull() || size.Int() <= kHeader) return;
  size.SetInt(size.Int() - kHeader);
  At(set, 8, row).SetNull(true);
  At(set, 16, row).SetNull(true);
}

}  // namespace

uint32_t catColumnsBaseType(JdbcStmt* s, jobject rs, COLSET* set, uint32_t row) {
  if (!Usable(set, 5)) return 0;
  const CatCell type = At(set, 5, row);
  if (type.IsNull() || type.Int() != kDistinct) return 0;
  int16_t base = 0;
  uint8_t isNull = 1;
  if (ResultSet::getShort(s, rs, kSourceDataType, &base) != 0 ||
      ResultSet::wasNull(s, rs, &isNull) != 0) {
    // A driver older than JDBC 3 has no such column: the type stays text.
    errClear(&s->errors);
    return 0;
  }
  if (isNull == 0 && base != 0 && base != kDistinct) {
    type.SetInt(base);
    DomainTextSize(s, set, row, base);
  }
  return 0;
}

uint32_t catStatisticsRowHook(JdbcStmt*, COLSET* set) {
  if (!Usable(set, 7)) return 0;
  for (uint32_t r = 0; r < set->rows_held; ++r) {
    EmptyAsNull(At(set, 1, r));
    const CatCell qualifier = At(set, 5, r);
    uint16_t first = 0;
    if (qualifier.col->elem_size >= 2) {
      std::memcpy(&first, qualifier.col->data + static_cast<size_t>(r) * qualifier.col->elem_size,
                  2);
    }
    if (first == 0) {
      qualifier.SetNull(true);
    } else if (qualifier.IsNull()) {
      qualifier.SetNull(false);
      At(set, 7, r).SetInt(1);
    }
  }
  return 0;
}
