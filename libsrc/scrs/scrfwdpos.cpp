// Positioned statements naming a forward-only cursor. The data source knows
// no cursor by the application's name (the JDBC driver's result sets are
// its own), so such a statement runs by key, as for the cursors the
// library scrolls. The key is that of the row the application stands on:
// a cursor that keeps one hands its rows over one at a time, so that the
// last row handed over is the row the application reads, or keeps the key
// of each row of a rowset, where SQL_POSITION moves.
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <vector>

#include "scrs/colset_ops.h"
#include "scrs/scranalysis.h"
#include "scrs/scrcursor.h"
#include "util/errcodes.h"

int scs_p_ForwardKeyColumns(SCR_ANALYSIS* a) {
  a->forward.keyCols.clear();
  if (a->ks.keys.empty()) return ERR_NO_KEY_COLUMNS;
  const std::vector<SCR_COLDESC>& cols = a->selectCols;
  for (const SCR_COLDESC& key : a->ks.keys) {
    size_t n = 0;
    while (n < cols.size() &&
           (cols[n].kind != SCR_COL_COLUMN || std::strcmp(cols[n].name, key.name) != 0))
      ++n;
    if (n >= cols.size()) return ERR_FORWARD_NOT_POSITIONABLE;
    a->forward.keyCols.push_back(static_cast<uint16_t>(n));
  }
  return 0;
}

bool scs_p_ForwardKeeps(const SCR_CURSOR* cur) {
  const SCR_ANALYSIS* a = cur->analysis;
  return cur->cursorType == SQL_CURSOR_FORWARD_ONLY && a != nullptr && a->held &&
         a->forward.refusal == 0 && !a->forward.keyCols.empty();
}

void scs_p_ForwardKeep(SCR_CURSOR* cur, const COLSET* rows, bool single) {
  SCR_FORWARD& f = cur->analysis->forward;
  f.rows.clear();
  f.single = single;
  for (uint32_t r = 0; rows != nullptr && r < rows->rows_held; ++r) {
    COLSET* keys = nullptr;
    // A key that cannot be kept leaves its row to no positioned statement.
    if (SCR_ColumnsToParams(rows, f.keyCols, r, &keys) != 0) keys = nullptr;
    f.rows.emplace_back(keys);
  }
}

void scs_p_ForwardPosition(SCR_CURSOR* cur) {
  if (cur->analysis != nullptr && cur->analysis->forward.single)
    cur->analysis->forward.rows.clear();
}

int scs_p_ForwardRowKeys(SCR_CURSOR* cur, SCR_CURRENTROW* out) {
  if ((cur->flags & SCR_FLAG_THROUGH_LIBRARY) == 0) return ERR_INVALID_CURSOR_STATE;
  SCR_ANALYSIS* a = cur->analysis;
  if (a == nullptr || !a->held) return ERR_FORWARD_NOT_POSITIONABLE;
  if (a->forward.refusal != 0) return a->forward.refusal;
  // A row read alone is the current one.
  const std::vector<ColSetPtr>& rows = a->forward.rows;
  const size_t at = a->forward.single ? 0 : static_cast<size_t>(cur->position) - 1;
  if ((!a->forward.single && cur->position < 1) || at >= rows.size() || rows[at] == nullptr)
    return ERR_INVALID_CURSOR_STATE;
  if (int rc = ColSetCreate(&out->params, rows[at].get())) return rc;
  out->descs.clear();
  for (const SCR_COLDESC& key : a->ks.keys) {
    SCR_PARAMDESC p{};
    SCR_ParamDescFromCol(key, &p);
    out->descs.push_back(p);
  }
  std::string text;
  if (int rc = SCR_PosText(*a, SQL_DELETE, {}, {}, {}, &text)) return rc;
  const size_t where = text.find(" WHERE ");
  if (where == std::string::npos) return ERR_GENERAL;
  out->where = text.substr(where);
  out->keysetRow = 0;
  out->needsBinding = a->needsBinding != 0;
  return 0;
}
