// Catalog results read whole when they open, put in the order ODBC gives
// them and handed out by DRV_Fetch from memory. JDBC drivers do not all
// keep the order JDBC asks for (HSQLDB lists tables and indexes in the order
// they were made), and the type rewrite moves SQLGetTypeInfo's rows about
// (BOOLEAN to BIT, BLOB to LONGVARBINARY, the ODBC 2 date codes).
#include <sql.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "drv_jdbc/j-catalog.h"
#include "drv_jdbc/j-exec.h"
#include "drv_jdbc/j-handles.h"
#include "util/errcodes.h"
#include "util/owners.h"
#include "util/textconv.h"

// Drains a statement's catalog result through DRV_Fetch into memory, one CatKeptRows per statement
// hung on keptRows. Each kept row holds the bytes each column actually uses, its indicators and a
// list of sort keys, and the rows are stable-sorted by those keys. catFetchKept then hands the
// rows back in blocks, advancing next. The other functions reshape an installed set before it is
// fetched: they add narrow-type copies, merge another statement's kept rows, append rows from a
// built buffer, or drop rows by a name pattern. Most of them reset next to 0. catFetchKept needs
// catKeepRows to have succeeded first, because it reads keptRows without a check.
struct CatKeptRows {
  // Rows compare on present first, so a missing or null key sorts before every present one, then
  // on num, then on text.
  struct Key {
    bool present = false;
    int32_t num = 0;
    std::u16string text;  // 8-bit text widened byte by byte: the order stays the bytes'
    bool operator<(const Key& o) const {
      return std::tie(present, num, text) < std::tie(o.present, o.num, o.text);
    }
  };
  struct Row {
    std::vector<Key> keys;
    // The elements of every column, one after the other, a text's only up
    // to its terminator (its room is mostly empty); at[c] is where column
    // c's begins, at.back() the end.
    std::vector<unsigned char> bytes;
    // Holds one offset per column plus a final end offset, so column c spans at[c] to at[c+1].
    std::vector<size_t> at;
    // Each column's indicator, copied unchanged from the fetched buffer.
    std::vector<uint16_t> ind;
  };
  std::vector<Row> rows;
  std::vector<size_t> widths;   // of each column's element, as the rows hold them
  std::vector<uint32_t> types;  // of each column's element (COLSET_VT_*)
  // Index of the first row catFetchKept has not yet handed out.
  size_t next = 0;
};

namespace {

// Rows asked of DRV_Fetch per call while draining.
constexpr uint16_t kBlock = 100;

CatKeptRows* KeptOf(const JdbcStmt* s) { return static_cast<CatKeptRows*>(s->keptRows.get()); }

// Builds the key from 1-based column at row r. Column 0, a column past cols_used or a null value
// gives a key with present false. Text is kept as text and any other type as the integer CatCell
// reads.
CatKeptRows::Key KeyAt(const COLSET& set, uint32_t column, uint32_t r) {
  CatKeptRows::Key k;

  if (column == 0 || column > set.cols_used) return k;
  const COLSET_COL& col = set.cols[column - 1];
  if (col.ind[r] == COLSET_IND_NULL) return k;
  k.present = true;
  const unsigned char* e = col.data + static_cast<size_t>(r) * col.elem_size;
  if (col.type == COLSET_VT_NTS) {
    // Stops at the terminator or at the element's width, whichever comes first, so an unterminated
    // text stays inside its element.
    for (size_t i = 0; i < col.elem_size && e[i] != 0; ++i) k.text.push_back(e[i]);
  } else if (col.type == COLSET_VT_WNTS) {
    k.text = catWideElement(e, col.elem_size);
  } else {
    k.num = CatCell{const_cast<COLSET_COL*>(&col), r}.Int();
  }
  return k;
}

// The bytes of element e of col that carry its value.
size_t UsedBytes(const COLSET_COL& col, const unsigned char* e) {
  // With an element of 10, "abc" keeps 4 bytes. A full unterminated text gives strnlen 10, plus 1
  // is 11, and the min cuts it back to 10.
  if (col.type == COLSET_VT_NTS)
    return std::min<size_t>(strnlen(reinterpret_cast<const char*>(e), col.elem_size) + 1,
                            col.elem_size);
  if (col.type == COLSET_VT_WNTS)
    return std::min<size_t>(2 * (catWideElement(e, col.elem_size).size() + 1), col.elem_size);
  return col.elem_size;
}

// Appends row r of set to k with every column packed tightly, then its column keys, then the rank
// if one is given.
void Keep(const COLSET& set, uint32_t r, const std::vector<uint16_t>& keys, CatRowRank rank,
          CatKeptRows* k) {
  CatKeptRows::Row row;
  for (uint16_t c = 0; c < set.cols_used; ++c) {
    const COLSET_COL& col = set.cols[c];
    const unsigned char* e = col.data + static_cast<size_t>(r) * col.elem_size;
    row.at.push_back(row.bytes.size());
    row.bytes.insert(row.bytes.end(), e, e + UsedBytes(col, e));
    row.ind.push_back(col.ind[r]);
  }
  row.at.push_back(row.bytes.size());
  for (uint16_t column : keys) row.keys.push_back(KeyAt(set, column, r));
  // The rank is the last key, so it orders only rows whose column keys are equal.
  if (rank != nullptr) row.keys.push_back(CatKeptRows::Key{true, rank(set, r), {}});
  k->rows.push_back(std::move(row));
}

}  // namespace

// On failure it returns DRV_Fetch's code and installs nothing. On success the statement's later
// fetches come from the kept rows.
uint32_t catKeepRows(uint32_t stmt, const std::vector<uint16_t>& keys, CatRowRank rank,
                     CatRowDrop drop) {
  JdbcStmt* s = AGT_Stmt(stmt);
  if (s == nullptr) return ERR_INVALID_ARGUMENT;
  auto kept = std::make_shared<CatKeptRows>();
  uint32_t rc = 0;
  while (true) {
    COLSET set;
    rc = DRV_Fetch(stmt, kBlock, &set);
    // A failed fetch counts as an empty block, so no rows are read from a set that was not filled.
    const uint32_t held = rc == 0 ? set.rows_held : 0;
    // The widths and types come from the first block that has rows; later blocks are taken to
    // match them.
    if (held > 0 && kept->widths.empty())
      for (uint16_t c = 0; c < set.cols_used; ++c) {
        kept->widths.push_back(set.cols[c].elem_size);
        kept->types.push_back(set.cols[c].type);
      }
    for (uint32_t r = 0; r < held; ++r)
      if (drop == nullptr || !drop(set, r)) Keep(set, r, keys, rank, kept.get());
    ColSetFreeColumns(&set);
    // The loop ends on an error, an empty block or the driver's end flag.
    if (rc != 0 || held == 0 || (s->flags & STMT_NO_MORE_ROWS) != 0) break;
  }
  if (rc != 0) return rc;
  // Stable: rows equal in the keys keep the server's order (for types, the
  // closest match first).
  std::stable_sort(
      kept->rows.begin(), kept->rows.end(),
      [](const CatKeptRows::Row& a, const CatKeptRows::Row& b) { return a.keys < b.keys; });
  s->keptRows = kept;
  // Draining set the end flag, so it is cleared and the counters are zeroed for catFetchKept to
  // count from the start.
  s->flags &= static_cast<uint16_t>(~STMT_NO_MORE_ROWS);
  s->rowsFetched = 0;
  s->rowCount = 0;
  return 0;
}

namespace {

// The 16-bit value of column `column` (1-based) of a kept row, or null when
// the rows have no such column of that width.
unsigned char* SmallAt(CatKeptRows::Row& row, const std::vector<size_t>& widths, size_t column) {
  // Requires the column to be 2 bytes wide in widths and the row to have offsets for it.
  if (column == 0 || column > widths.size() || widths[column - 1] != 2 || column >= row.at.size())
    return nullptr;
  const size_t at = row.at[column - 1];
  // A row that kept fewer than 2 bytes for the column also gives null.
  return at + 2 <= row.at[column] ? row.bytes.data() + at : nullptr;
}

int16_t NarrowOf(int16_t wide) {
  switch (wide) {
    case SQL_WCHAR: return SQL_CHAR;
    case SQL_WVARCHAR: return SQL_VARCHAR;
    case SQL_WLONGVARCHAR: return SQL_LONGVARCHAR;
    default: return 0;
  }
}

}  // namespace

// For each row whose column 2 holds a wide character code, adds a copy with the narrow code in
// columns 2 and 16 and in its first key, then re-sorts. It does not reset next.
void catKeepNarrowTextRows(JdbcStmt* s) {
  CatKeptRows* k = KeptOf(s);
  if (k == nullptr) return;
  constexpr size_t kDataType = 2, kSqlDataType = 16;
  std::vector<CatKeptRows::Row> copies;
  for (CatKeptRows::Row& row : k->rows) {
    unsigned char* type = SmallAt(row, k->widths, kDataType);
    int16_t wide = 0;
    if (type != nullptr) std::memcpy(&wide, type, 2);
    const int16_t narrow = NarrowOf(wide);
    // Rows without keys are skipped because the copy's first key must change.
    if (narrow == 0 || row.keys.empty()) continue;
    CatKeptRows::Row copy = row;
    for (size_t column : {kDataType, kSqlDataType})
      if (unsigned char* p = SmallAt(copy, k->widths, column)) std::memcpy(p, &narrow, 2);
    // Changing the first key makes the copy sort among rows of the narrow code.
    copy.keys[0].num = narrow;
    copies.push_back(std::move(copy));
  }
  if (copies.empty()) return;
  k->rows.insert(k->rows.end(), copies.begin(), copies.end());
  std::stable_sort(
      k->rows.begin(), k->rows.end(),
      [](const CatKeptRows::Row& a, const CatKeptRows::Row& b) { return a.keys < b.keys; });
}

// Moves s's kept rows into `into`, writes value into the 16-bit column of each moved row, and
// installs `into` in place of s's own set. A null `into` leaves s unchanged.
void catKeepAddedRows(JdbcStmt* s, std::shared_ptr<void> into, size_t column, int16_t value) {
  auto* base = static_cast<CatKeptRows*>(into.get());
  CatKeptRows* added = KeptOf(s);
  if (base == nullptr) return;
  if (added != nullptr) {
    if (base->widths.empty()) {
      base->widths = added->widths;
      base->types = added->types;
    }
    // Only the rows base held before the merge are compared, so two added rows with equal keys
    // both go in.
    const size_t known = base->rows.size();
    for (CatKeptRows::Row& row : added->rows) {
      bool listed = false;
      for (size_t i = 0; i < known && !listed; ++i)
        listed = !(base->rows[i].keys < row.keys) && !(row.keys < base->rows[i].keys);
      unsigned char* p = SmallAt(row, base->widths, column);
      // Rows whose keys match a base row, or that lack the 16-bit column, are left out.
      if (listed || p == nullptr || row.ind.size() < column) continue;
      std::memcpy(p, &value, 2);
      row.ind[column - 1] = 0;
      base->rows.push_back(std::move(row));
    }
    std::stable_sort(
        base->rows.begin(), base->rows.end(),
        [](const CatKeptRows::Row& a, const CatKeptRows::Row& b) { return a.keys < b.keys; });
  }
  base->next = 0;
  s->keptRows = std::move(into);
}

// Wherever s's kept rows have more rows with some keys than `into` has, all of s's rows with those
// keys replace `into`'s. For example, 1 base row with key K and 2 added rows with K become the 2
// added rows.
void catKeepFullerRows(JdbcStmt* s, std::shared_ptr<void> into) {
  auto* base = static_cast<CatKeptRows*>(into.get());
  CatKeptRows* added = KeptOf(s);
  if (base == nullptr) return;
  if (added != nullptr && !added->rows.empty()) {
    if (base->widths.empty()) {
      base->widths = added->widths;
      base->types = added->types;
    }
    auto count = [](const std::vector<CatKeptRows::Row>& rows, const CatKeptRows::Row& like) {
      return std::count_if(rows.begin(), rows.end(), [&](const CatKeptRows::Row& r) {
        return !(r.keys < like.keys) && !(like.keys < r.keys);
      });
    };
    std::vector<CatKeptRows::Row> taken;
    for (const CatKeptRows::Row& row : added->rows)
      if (count(added->rows, row) > count(base->rows, row)) taken.push_back(row);
    for (const CatKeptRows::Row& row : taken) {
      base->rows.erase(std::remove_if(base->rows.begin(), base->rows.end(),
                                      [&](const CatKeptRows::Row& r) {
                                        return !(r.keys < row.keys) && !(row.keys < r.keys);
                                      }),
                       base->rows.end());
    }
    base->rows.insert(base->rows.end(), taken.begin(), taken.end());
    std::stable_sort(
        base->rows.begin(), base->rows.end(),
        [](const CatKeptRows::Row& a, const CatKeptRows::Row& b) { return a.keys < b.keys; });
  }
  base->next = 0;
  s->keptRows = std::move(into);
}

// Appends every row of set, keyed on columns 1 to 3 with no rank, and re-sorts. If the set's shape
// differs from the kept one, nothing is added.
void catKeepMoreRows(JdbcStmt* s, const COLSET& set, bool first) {
  CatKeptRows* k = KeptOf(s);
  if (k == nullptr) return;
  // A text column may have widened since the kept rows were read: they
  // hold each text only to its terminator, so only the other widths count.
  for (uint16_t c = 0; c < set.cols_used && !k->widths.empty(); ++c) {
    const COLSET_COL& col = set.cols[c];
    const bool text = col.type == COLSET_VT_NTS || col.type == COLSET_VT_WNTS;
    if (c >= k->widths.size() || k->types[c] != col.type ||
        (!text && k->widths[c] != col.elem_size))
      return;
  }
  CatKeptRows more;
  // The empty braced list leaves this call as a separate set whose rows are moved over below.
  for (uint32_t r = 0; r < set.rows_held; ++r) Keep(set, r, {1, 2, 3}, nullptr, &more);
  if (k->widths.empty())
    for (uint16_t c = 0; c < set.cols_used; ++c) {
      k->widths.push_back(set.cols[c].elem_size);
      k->types.push_back(set.cols[c].type);
    }
  // With first set, the new rows go ahead, so after the stable sort they come before kept rows
  // with equal keys.
  k->rows.insert(first ? k->rows.begin() : k->rows.end(), more.rows.begin(), more.rows.end());
  std::stable_sort(
      k->rows.begin(), k->rows.end(),
      [](const CatKeptRows::Row& a, const CatKeptRows::Row& b) { return a.keys < b.keys; });
  k->next = 0;
}

// Removes rows whose text in the 1-based column does not match pattern. Wide text is matched as
// UTF-8.
void catKeepNamed(JdbcStmt* s, size_t column, const char* pattern) {
  CatKeptRows* k = s != nullptr ? KeptOf(s) : nullptr;
  if (k == nullptr || pattern == nullptr || column == 0 || column > k->types.size()) return;
  const uint32_t type = k->types[column - 1];
  if (type != COLSET_VT_NTS && type != COLSET_VT_WNTS) return;
  auto refused = [&](const CatKeptRows::Row& row) {
    if (row.ind.size() < column || row.ind[column - 1] == COLSET_IND_NULL ||
        column >= row.at.size())
      return false;
    const unsigned char* e = row.bytes.data() + row.at[column - 1];
    const size_t width = row.at[column] - row.at[column - 1];
    std::string name;
    if (type == COLSET_VT_NTS) {
      for (size_t i = 0; i < width && e[i] != 0; ++i) name.push_back(static_cast<char>(e[i]));
    } else {
      const std::u16string wide = catWideElement(e, width);
      UniqueFree<char> utf8(utf16_to_utf8_dupn(wide.data(), static_cast<int64_t>(wide.size())));
      if (utf8 != nullptr) name = utf8.get();
    }
    return !catPatternMatches(pattern, name.c_str());
  };
  k->rows.erase(std::remove_if(k->rows.begin(), k->rows.end(), refused), k->rows.end());
  k->next = 0;
}

// Copies up to rows kept rows, starting at next, into a buffer built from the statement's column
// descriptions.
uint32_t catFetchKept(JdbcStmt* s, uint16_t rows, COLSET* set) {
  CatKeptRows* k = KeptOf(s);
  s->rowCount = 0;
  const size_t left = k->rows.size() - k->next;
  const uint32_t take = static_cast<uint32_t>(std::min<size_t>(rows, left));
  if (take == 0) {
    s->flags |= STMT_NO_MORE_ROWS;
    // Nothing left: sets the end flag and returns an empty set.
    return static_cast<uint32_t>(ColSetInit(set, 0));
  }
  if (ColSetBuild(s->cols, s->colCount, take, set) != 0) return ERR_NO_MEMORY;
  for (uint32_t i = 0; i < take; ++i) {
    const CatKeptRows::Row& row = k->rows[k->next + i];
    for (uint16_t c = 0; c < set->cols_used && c < row.ind.size() && c + 1u < row.at.size(); ++c) {
      COLSET_COL& col = set->cols[c];
      // A row buffer built from the same descriptions has the same widths;
      // what a kept text leaves of its element stays zero, as built.
      const size_t n = std::min(row.at[c + 1] - row.at[c], static_cast<size_t>(col.elem_size));
      std::memcpy(col.data + static_cast<size_t>(i) * col.elem_size, row.bytes.data() + row.at[c],
                  n);
      col.ind[i] = row.ind[c];
    }
  }
  k->next += take;
  set->rows_held = take;
  s->rowCount = take;
  s->rowsFetched += take;
  // The end flag is set together with the last block, so no extra empty fetch is needed to reach
  // the end.
  if (k->next == k->rows.size()) s->flags |= STMT_NO_MORE_ROWS;
  return 0;
}
