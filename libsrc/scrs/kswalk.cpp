// The rows a dynamic cursor's WHERE takes, asked of the database by key.
// A seek that evaluates the WHERE over many rows fails as a whole when it
// fails on one; a read by key evaluates it over that key's row alone, so
// the row that fails can be told from the rows that do not.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "drv_jdbc/j-error.h"
#include "drv_jdbc/j-handles.h"
#include "scrs/colset_ops.h"
#include "scrs/ksblock.h"
#include "scrs/scrframe.h"
#include "scrs/scrvalues.h"
#include "util/errcodes.h"

namespace {

// The application's statement with its keys for select list, restricted
// to `groups` keys.
int TestText(const SCR_ANALYSIS& a, uint32_t groups, SCR_BUILT* out, KS_PLACE* place) {
  KS_ANALYSED app;
  if (int rc = KS_Analyse(a, a.text, &app)) return rc;
  SCR_BUILT sel;
  if (int rc = KS_BuildKeySelect(&app.info, a.ks, a.idents, &sel)) return rc;
  // The markers of the select list went with it.
  const uint32_t had = SCR_MarkerCount(a.text), kept = SCR_MarkerCount(sel.text);
  place->dropFrom = sel.appBefore;
  place->dropped = had > kept ? had - kept : 0;
  KS_ANALYSED keyed;
  if (int rc = KS_Analyse(a, sel.text, &keyed)) return rc;
  if (int rc = KS_BuildKeyWhere(&keyed.info, a.ks, a.idents, groups, out)) return rc;
  place->libAt = out->appBefore + (out->appBefore >= place->dropFrom ? place->dropped : 0);
  return 0;
}

struct Tester {
  SCR_CURSOR* cur;
  ColSetPtr keys;                  // the key columns of the candidates to ask about
  std::vector<uint32_t> of;        // the candidate each of them is
  std::vector<std::string> texts;  // and its key text
  uint32_t most;                   // keys one read may take
  uint32_t prepared = 0;
  SCR_BUILT text;
  KS_PLACE place;
  std::vector<bool>* keep;
};

// The auxiliary statement prepared for reads of n keys.
int Prepare(Tester* t, uint32_t n) {
  if (t->prepared == n) return 0;
  t->prepared = 0;
  SCR_ANALYSIS& a = *t->cur->analysis;
  if (int rc = TestText(a, n, &t->text, &t->place)) return rc;
  if (uint32_t rc = SCR_Agent().DRV_Prepare(a.auxStmt, t->text.text.c_str()))
    return static_cast<int>(rc);
  t->prepared = n;
  return 0;
}

// Reads keys first..first+n-1 by key on the auxiliary statement, prepared
// for them, and marks those it finds.
uint32_t ReadGroup(Tester* t, uint32_t first, uint32_t n) {
  SCR_ANALYSIS& a = *t->cur->analysis;
  const uint32_t stmt = a.auxStmt;
  COLSET *values = nullptr, *params = nullptr;
  uint32_t rc =
      static_cast<uint32_t>(KS_KeyParams(t->keys.get(), first, n, n, &values, a.paramOps != 0));
  if (rc == 0) rc = static_cast<uint32_t>(KS_SpliceParams(t->cur, t->place, values, &params));
  if (rc == 0)
    rc = KS_RunPrepared(t->cur, stmt, params, KS_SpliceBinds(t->cur, t->place, KS_KeyDescs(a, n)));
  COLSET rows{};
  if (rc == 0) rc = static_cast<uint32_t>(SCR_FetchUpTo(stmt, n, &rows));
  SCR_Agent().DRV_CloseCursor(stmt);
  std::vector<uint16_t> keyCols(t->keys->cols_used);
  std::iota(keyCols.begin(), keyCols.end(), 0);
  std::vector<bool> found;
  if (rc == 0)
    rc =
        static_cast<uint32_t>(SCR_MatchRowsToKeys(t->keys.get(), first, n, keyCols, &rows, &found));
  ColSetFreeColumns(&rows);
  for (uint32_t i = 0; rc == 0 && i < found.size(); ++i) (*t->keep)[t->of[first + i]] = found[i];
  return rc;
}

// Keys first..first+n-1: a read the database fails is split in two until
// it names the one row it fails on.
int Test(Tester* t, uint32_t first, uint32_t n) {
  if (n > t->most) {
    const uint32_t half = n / 2;
    if (int rc = Test(t, first, half)) return rc;
    return Test(t, first + half, n - half);
  }
  // A text that cannot be made or prepared is no row's failure.
  if (int rc = Prepare(t, n)) return rc;
  const uint32_t rc = ReadGroup(t, first, n);
  if (rc == 0 || rc == ERR_NO_MEMORY) return static_cast<int>(rc);
  if (JdbcStmt* aux = AGT_Stmt(t->cur->analysis->auxStmt)) errClear(&aux->errors);
  t->prepared = 0;
  if (n == 1) {
    (*t->keep)[t->of[first]] = true;
    t->cur->analysis->keyset->failingKeys.insert(t->texts[first]);
    return 0;
  }
  const uint32_t half = n / 2;
  if (int split = Test(t, first, half)) return split;
  return Test(t, first + half, n - half);
}

}  // namespace

int KS_KeysTheWhereTakes(SCR_CURSOR* cur, const COLSET* candidates, std::vector<bool>* keep) {
  if (cur == nullptr || cur->analysis == nullptr || candidates == nullptr || keep == nullptr)
    return ERR_GENERAL;
  SCR_ANALYSIS& a = *cur->analysis;
  const auto nkeys = static_cast<uint16_t>(a.ks.keys.size());
  keep->assign(candidates->rows_held, false);
  KS_KEYSET* ks = KS_Keyset(cur);
  if (ks == nullptr) return ERR_NO_MEMORY;
  if (candidates->rows_held == 0) return 0;
  if (nkeys == 0 || candidates->cols_used < nkeys) return ERR_GENERAL;
  Tester t{cur, nullptr, {}, {}, 0, 0, {}, {}, keep};
  std::vector<uint16_t> keyCols(nkeys);
  std::iota(keyCols.begin(), keyCols.end(), 0);
  for (uint32_t i = 0; i < candidates->rows_held; ++i) {
    std::string text = scs_p_KeyText(candidates, keyCols, i);
    if (ks->failingKeys.count(text) != 0) {
      (*keep)[i] = true;
      continue;
    }
    t.of.push_back(i);
    t.texts.push_back(std::move(text));
  }
  if (t.of.empty()) return 0;
  COLSET* src = const_cast<COLSET*>(candidates);
  int rc = ColSetAlloc(&t.keys, candidates, static_cast<uint32_t>(t.of.size()));
  for (uint32_t j = 0; rc == 0 && j < t.of.size(); ++j)
    rc = ColSetCopyRows(t.keys.get(), src, j, t.of[j], 0);
  while (rc == 0 && t.keys->cols_used > nkeys)
    rc = ColSetRemoveColumn(t.keys.get(), static_cast<uint16_t>(t.keys->cols_used - 1));
  if (rc != 0) return rc;
  const auto n = static_cast<uint32_t>(t.of.size());
  uint32_t blocks = 0, last = 0;
  SCR_RowsetBlocks(n, a.markerLimit, KS_AppParamCount(cur), nkeys, &blocks, &last, &t.most);
  if (blocks == 0) return ERR_GENERAL;
  return Test(&t, 0, n);
}
