// The fixed ODBC column tables of the catalog results. A catalog result is
// described by these, never by the JDBC driver's own metadata, so every
// application sees the ODBC 3 names and shapes whatever the server says.
#include <iterator>

#include "drv_jdbc/j-catalog.h"
#include "util/utalloc.h"

namespace {

// kText is described at its size and starts with room for it; a longer
// value widens the room (catFillText), since ODBC gives no rule to cut a
// name, a remark or an index's predicate. kCut, ODBC's one text with such a
// rule (COLUMN_DEF's TRUNCATED), keeps one character more than its size, so
// that a longer value shows.
enum Shape : uint8_t { kText, kCut, kVarchar, kSmall, kInt, kBool };

// One column of a catalog result as ODBC defines it. The arrays below list the columns in ODBC's
// column order, so an array index plus one is the 1-based column the row hooks address; for
// example, kColumns' COLUMN_DEF sits at index 12 and is column 13 in catColumnsRowHook.
struct ColSpec {
  const char* name;
  Shape shape;
  uint16_t size;  // characters of the text shapes
  // This is 0, 1 or 2, and it reaches the descriptor's flags only through COLDESC_NULLABLE_MASK.
  // kTables gives 2 to every column, where the other tables use 0 or 1.
  uint8_t nullable;
};

// Characters are counted in UTF-16 units, as a JDBC String counts them, in
// both builds; the 8-bit row buffer keeps for each the three bytes that
// modified UTF-8 writes at most.
constexpr uint32_t kRowBytesPerUnit = 3;

const ColSpec kTables[] = {
    {"TABLE_CAT", kText, 128, 2},  {"TABLE_SCHEM", kText, 128, 2}, {"TABLE_NAME", kText, 128, 2},
    {"TABLE_TYPE", kText, 128, 2}, {"REMARKS", kText, 254, 2},
};

// The 18 entries match the 18 columns catColumnsRowHook requires of the row buffer before it
// touches a row.
const ColSpec kColumns[] = {
    {"TABLE_CAT", kText, 128, 1},       {"TABLE_SCHEM", kText, 128, 1},
    {"TABLE_NAME", kText, 128, 0},      {"COLUMN_NAME", kText, 128, 0},
    {"DATA_TYPE", kSmall, 0, 0},        {"TYPE_NAME", kText, 128, 0},
    {"COLUMN_SIZE", kInt, 0, 1},        {"BUFFER_LENGTH", kInt, 0, 1},
    {"DECIMAL_DIGITS", kSmall, 0, 1},   {"NUM_PREC_RADIX", kSmall, 0, 1},
    {"NULLABLE", kSmall, 0, 0},         {"REMARKS", kText, 254, 1},
    {"COLUMN_DEF", kCut, 254, 1},       {"SQL_DATA_TYPE", kSmall, 0, 0},
    {"SQL_DATETIME_SUB", kSmall, 0, 1}, {"CHAR_OCTET_LENGTH", kInt, 0, 1},
    {"ORDINAL_POSITION", kInt, 0, 0},   {"IS_NULLABLE", kText, 128, 0},
};

// The 19 entries match the 19 columns catProcColumnsRowHook requires and its default count of JDBC
// columns read.
const ColSpec kProcedureColumns[] = {
    {"PROCEDURE_CAT", kText, 128, 1},  {"PROCEDURE_SCHEM", kText, 128, 1},
    {"PROCEDURE_NAME", kText, 128, 0}, {"COLUMN_NAME", kText, 128, 0},
    {"COLUMN_TYPE", kSmall, 0, 0},     {"DATA_TYPE", kSmall, 0, 0},
    {"TYPE_NAME", kText, 128, 0},      {"COLUMN_SIZE", kInt, 0, 1},
    {"BUFFER_LENGTH", kInt, 0, 1},     {"DECIMAL_DIGITS", kSmall, 0, 1},
    {"NUM_PREC_RADIX", kSmall, 0, 1},  {"NULLABLE", kSmall, 0, 0},
    {"REMARKS", kText, 254, 1},        {"COLUMN_DEF", kCut, 254, 1},
    {"SQL_DATA_TYPE", kSmall, 0, 0},   {"SQL_DATETIME_SUB", kSmall, 0, 1},
    {"CHAR_OCTET_LENGTH", kInt, 0, 1}, {"ORDINAL_POSITION", kInt, 0, 0},
    {"IS_NULLABLE", kText, 128, 0},
};

// catStatisticsRowHook needs only the first 7 of these 13 columns.
const ColSpec kStatistics[] = {
    {"TABLE_CAT", kText, 128, 1},
    {"TABLE_SCHEM", kText, 128, 1},
    {"TABLE_NAME", kText, 128, 0},
    {"NON_UNIQUE", kBool, 0, 1},
    {"INDEX_QUALIFIER", kText, 128, 1},
    {"INDEX_NAME", kText, 128, 1},
    {"TYPE", kSmall, 0, 0},
    {"ORDINAL_POSITION", kSmall, 0, 1},
    {"COLUMN_NAME", kText, 128, 1},
    {"ASC_OR_DESC", kVarchar, 1, 1},
    {"CARDINALITY", kInt, 0, 1},
    {"PAGES", kInt, 0, 1},
    {"FILTER_CONDITION", kText, 128, 1},
};

// The 8 entries match the 8 columns catSpecialColumnsRowHook requires.
const ColSpec kSpecialColumns[] = {
    {"SCOPE", kSmall, 0, 1},          {"COLUMN_NAME", kText, 128, 0},
    {"DATA_TYPE", kSmall, 0, 0},      {"TYPE_NAME", kText, 128, 0},
    {"COLUMN_SIZE", kInt, 0, 1},      {"BUFFER_LENGTH", kInt, 0, 1},
    {"DECIMAL_DIGITS", kSmall, 0, 1}, {"PSEUDO_COLUMN", kSmall, 0, 1},
};

const ColSpec kPrimaryKeys[] = {
    {"TABLE_CAT", kText, 128, 1},   {"TABLE_SCHEM", kText, 128, 1}, {"TABLE_NAME", kText, 128, 0},
    {"COLUMN_NAME", kText, 128, 0}, {"KEY_SEQ", kSmall, 0, 0},      {"PK_NAME", kText, 128, 1},
};

const ColSpec kForeignKeys[] = {
    {"PKTABLE_CAT", kText, 128, 1},  {"PKTABLE_SCHEM", kText, 128, 1},
    {"PKTABLE_NAME", kText, 128, 0}, {"PKCOLUMN_NAME", kText, 128, 0},
    {"FKTABLE_CAT", kText, 128, 1},  {"FKTABLE_SCHEM", kText, 128, 1},
    {"FKTABLE_NAME", kText, 128, 0}, {"FKCOLUMN_NAME", kText, 128, 0},
    {"KEY_SEQ", kSmall, 0, 0},       {"UPDATE_RULE", kSmall, 0, 1},
    {"DELETE_RULE", kSmall, 0, 1},   {"FK_NAME", kText, 128, 1},
    {"PK_NAME", kText, 128, 1},      {"DEFERRABILITY", kSmall, 0, 1},
};

const ColSpec kTablePrivileges[] = {
    {"TABLE_CAT", kText, 128, 1},    {"TABLE_SCHEM", kText, 128, 1}, {"TABLE_NAME", kText, 128, 0},
    {"GRANTOR", kText, 128, 1},      {"GRANTEE", kText, 128, 0},     {"PRIVILEGE", kText, 128, 0},
    {"IS_GRANTABLE", kText, 128, 1},
};

const ColSpec kColumnPrivileges[] = {
    {"TABLE_CAT", kText, 128, 1},   {"TABLE_SCHEM", kText, 128, 1},  {"TABLE_NAME", kText, 128, 0},
    {"COLUMN_NAME", kText, 128, 0}, {"GRANTOR", kText, 128, 1},      {"GRANTEE", kText, 128, 0},
    {"PRIVILEGE", kText, 128, 0},   {"IS_GRANTABLE", kText, 128, 1},
};

const ColSpec kProcedures[] = {
    {"PROCEDURE_CAT", kText, 128, 1},    {"PROCEDURE_SCHEM", kText, 128, 1},
    {"PROCEDURE_NAME", kText, 128, 0},   {"NUM_INPUT_PARAMS", kSmall, 0, 1},
    {"NUM_OUTPUT_PARAMS", kSmall, 0, 1}, {"NUM_RESULT_SETS", kSmall, 0, 1},
    {"REMARKS", kText, 254, 1},          {"PROCEDURE_TYPE", kSmall, 0, 1},
};

// There are 19 entries here. catTypeInfoRowHook runs with 17 columns and needs an 18th,
// NUM_PREC_RADIX, before it applies catTypeInfoFacts.
const ColSpec kTypeInfo[] = {
    {"TYPE_NAME", kText, 128, 0},         {"DATA_TYPE", kSmall, 0, 0},
    {"COLUMN_SIZE", kInt, 0, 1},          {"LITERAL_PREFIX", kVarchar, 128, 1},
    {"LITERAL_SUFFIX", kVarchar, 128, 1}, {"CREATE_PARAMS", kText, 128, 1},
    {"NULLABLE", kSmall, 0, 0},           {"CASE_SENSITIVE", kBool, 0, 0},
    {"SEARCHABLE", kSmall, 0, 0},         {"UNSIGNED_ATTRIBUTE", kBool, 0, 1},
    {"FIXED_PREC_SCALE", kBool, 0, 0},    {"AUTO_UNIQUE_VALUE", kBool, 0, 1},
    {"LOCAL_TYPE_NAME", kText, 128, 1},   {"MINIMUM_SCALE", kSmall, 0, 1},
    {"MAXIMUM_SCALE", kSmall, 0, 1},      {"SQL_DATA_TYPE", kSmall, 0, 0},
    {"SQL_DATETIME_SUB", kSmall, 0, 1},   {"NUM_PREC_RADIX", kInt, 0, 1},  // INTEGER here alone
    {"INTERVAL_PRECISION", kSmall, 0, 1},
};

// A column table with its length. A null cols means the kind has no fixed table.
struct Table {
  const ColSpec* cols;
  uint16_t count;
};

// Takes N from the array's type, so an entry added to a table is counted without editing any
// number. No table here exceeds 19 entries, which fits uint16_t.
template <size_t N>
constexpr Table Of(const ColSpec (&t)[N]) {
  return {t, static_cast<uint16_t>(N)};
}

// Kinds not listed, including any value outside these CAT_KIND constants, fall to the default and
// give a null table. catColumns and catTextCut both treat that as no columns.
Table TableOf(uint32_t kind) {
  switch (kind) {
    case CAT_KIND_TYPE_INFO: return Of(kTypeInfo);
    case CAT_KIND_PROCEDURE_COLUMNS: return Of(kProcedureColumns);
    case CAT_KIND_TABLES: return Of(kTables);
    case CAT_KIND_STATISTICS: return Of(kStatistics);
    case CAT_KIND_PROCEDURES: return Of(kProcedures);
    case CAT_KIND_COLUMNS: return Of(kColumns);
    case CAT_KIND_SPECIAL_COLUMNS: return Of(kSpecialColumns);
    case CAT_KIND_PRIMARY_KEYS: return Of(kPrimaryKeys);
    case CAT_KIND_FOREIGN_KEYS: return Of(kForeignKeys);
    case CAT_KIND_TABLE_PRIVILEGES: return Of(kTablePrivileges);
    case CAT_KIND_COLUMN_PRIVILEGES: return Of(kColumnPrivileges);
    default: return {nullptr, 0};
  }
}

// Fills one descriptor. The described and delivered types are the same ODBC code, such as 12 for
// VARCHAR or 5 for SMALLINT. Precision is the character or digit count, display size the
// characters shown, and scale is always 0. elemLen is the room the row buffer keeps for one value.
void Shape(JdbcColDesc* d, int32_t sqlType, uint32_t precision, uint32_t length, uint32_t valueType,
           uint32_t elemLen) {
  d->sql_type = sqlType;
  d->delivered_type = sqlType;
  d->precision = precision;
  d->display_size = length;
  d->scale = 0;
  d->value_type = valueType;
  d->elem_len = elemLen;
}

}  // namespace

// Builds a catalog result's descriptors from kind's fixed table. wide picks UTF-16 text for kText
// and kCut columns. javaTypes, the driver's JDBC types for the same columns in the same order,
// decides only the buffer form of kBool columns. For a kind without a table it returns nullptr and
// leaves *count at 0; count may be null.
JdbcColDesc* catColumns(uint32_t kind, uint32_t wide, const std::vector<int32_t>& javaTypes,
                        uint16_t* count) {
  if (count != nullptr) *count = 0;
  const Table t = TableOf(kind);
  if (t.cols == nullptr) return nullptr;
  // Allocates one descriptor per spec, in table order, and the array is handed to the caller.
  auto* descs = static_cast<JdbcColDesc*>(s_alloc(t.count, sizeof(JdbcColDesc)));
  for (uint16_t i = 0; i < t.count; ++i) {
    const ColSpec& c = t.cols[i];
    JdbcColDesc* d = &descs[i];
    switch (c.shape) {
      case kText:
      case kCut: {
        // Room for size characters plus the terminating NUL.
        const uint32_t room = c.size + 1u;
        // In the 8-bit build each character takes up to three bytes. TABLE_NAME's 128 characters
        // give 129 × 3 = 387 bytes, and REMARKS' or COLUMN_DEF's 254 give 765.
        if (wide != 0)
          Shape(d, -9, c.size, c.size, COLSET_VT_WNTS, room);
        else
          Shape(d, 12, c.size, c.size, COLSET_VT_NTS, room * kRowBytesPerUnit);
        break;
      }
      // kVarchar stays 8-bit even when wide is set, and it gets no three-byte room. ASC_OR_DESC
      // keeps 2 bytes and LITERAL_PREFIX keeps 129.
      case kVarchar: Shape(d, 12, c.size, c.size, COLSET_VT_NTS, c.size + 1u); break;
      // INTEGER has 10 digits and is shown in 11 characters with a sign, in a 4-byte element.
      // SMALLINT below has 5 digits, is shown in 6, and takes 2 bytes.
      case kInt: Shape(d, 4, 10, 11, COLSET_VT_INTEGER, 4); break;
      case kSmall: Shape(d, 5, 5, 6, COLSET_VT_SMALLINT, 2); break;
      case kBool: {
        // A JDBC driver that answers the flag as a boolean fills a one-byte
        // column; one that answers SMALLINT keeps the 16-bit form.
        const bool asBool = i < javaTypes.size() && javaTypes[i] != 5;
        // A javaTypes list shorter than the table, or an empty one, leaves the column in the
        // 16-bit form. Either way the described type is SMALLINT (5); only the value type and
        // element length change.
        if (asBool)
          Shape(d, 5, 5, 6, COLSET_VT_BIT, 1);
        else
          Shape(d, 5, 5, 6, COLSET_VT_SMALLINT, 2);
        break;
      }
    }
    // Assigns flags whole, so only the spec's nullable bits pass the mask before the updatable
    // state and the name are set through their helpers.
    d->flags = c.nullable & COLDESC_NULLABLE_MASK;
    ColDescSetUpdatable(d, COLDESC_UPDATE_UNKNOWN);
    ColDescSetName(d, c.name);
  }
  // The count is written only after every descriptor is filled. An unknown kind has already
  // returned with the 0 set at the start.
  if (count != nullptr) *count = t.count;
  return descs;
}

// Tells whether column, a 0-based index into kind's table, is a kCut column. It returns false for
// an unknown kind or an index past the table. For example, index 12 of CAT_KIND_COLUMNS and index
// 13 of CAT_KIND_PROCEDURE_COLUMNS, both COLUMN_DEF, answer true.
bool catTextCut(uint32_t kind, uint16_t column) {
  const Table t = TableOf(kind);
  return t.cols != nullptr && column < t.count && t.cols[column].shape == kCut;
}
