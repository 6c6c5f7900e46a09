// Catalog text read whole. A name may be as long as the database allows
// (H2 takes 256 characters, others more), a remark or an index's predicate
// longer still, and ODBC gives no rule to cut them: a value longer than its
// room widens it. The element keeps its NUL-terminated form, so the hooks,
// the kept rows and the core read a widened column as any other.
#include <algorithm>
#include <cstring>

#include "drv_jdbc/j-catalog.h"
#include "drv_jdbc/j-wrap.h"
#include "util/errcodes.h"
#include "util/owners.h"

namespace {

bool IsText(uint32_t type) { return type == COLSET_VT_NTS || type == COLSET_VT_WNTS; }

// Gives col elements of `size` bytes for `rows` rows, each row's value and
// indicator as they were.
bool Widen(COLSET_COL& col, uint32_t rows, uint32_t size) {
  COLSET_COL wide{col.type, size, nullptr, nullptr};
  if (ColSetColumnAlloc(&wide, rows) != 0) return false;
  for (uint32_t r = 0; r < rows; ++r)
    std::memcpy(wide.data + size_t{r} * size, col.data + size_t{r} * col.elem_size, col.elem_size);
  if (rows != 0) std::memcpy(wide.ind, col.ind, rows * sizeof(uint16_t));
  ColSetColumnFree(&col, rows);
  col = wide;
  return true;
}

}  // namespace

bool catFillText(JdbcStmt* s, jobject rs, int32_t jc, uint16_t c, COLSET* set, uint32_t row,
                 uint32_t* rc) {
  COLSET_COL& col = set->cols[c];
  if (!IsText(col.type) || s->cols == nullptr || c >= s->colCount || catTextCut(s->catalogKind, c))
    return false;
  const bool wide = col.type == COLSET_VT_WNTS;
  COLSET_LONG v{};
  *rc = wide ? ResultSet::getStringLongW(s, rs, jc, &v) : ResultSet::getStringLong(s, rs, jc, &v);
  UniqueFree<void> owned(v.value);
  if (*rc != 0) return true;
  // v.length counts bytes of 8-bit text and UTF-16 units of wide text,
  // which is what the element's length counts.
  const uint32_t size = ColSetTypeSize(col.type, v.length);
  if (size == COLSET_SIZE_TOO_LARGE) {
    *rc = ERR_NO_MEMORY;
    return true;
  }
  if (size > col.elem_size) {
    if (!Widen(col, set->row_capacity, size)) {
      *rc = ERR_NO_MEMORY;
      return true;
    }
    s->cols[c].elem_len = v.length;
  }
  unsigned char* e = col.data + size_t{row} * col.elem_size;
  const size_t bytes = wide ? 2 * size_t{v.length} : v.length;
  if (bytes != 0) std::memcpy(e, v.value, bytes);
  std::memset(e + bytes, 0, wide ? 2 : 1);
  return true;
}

void catRoomFor(JdbcStmt* s, uint16_t c, size_t bytes) {
  if (s->cols == nullptr || c >= s->colCount || !IsText(s->cols[c].value_type)) return;
  // UTF-8 needs at least as many bytes as UTF-16 needs units.
  JdbcColDesc& d = s->cols[c];
  d.elem_len = std::max<uint32_t>(d.elem_len, static_cast<uint32_t>(bytes));
}
