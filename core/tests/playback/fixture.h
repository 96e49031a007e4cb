// Small builders for playback tests: programs as lists of move lines, sync
// points in one line, and an engine driven frame by frame.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "velquor/playback/playback.h"

namespace velquor::playback::test {

using velquor::interpreter::Move;
using velquor::interpreter::MoveList;
using velquor::interpreter::MoveType;

// One 1 mm feed move per line number, each lasting `ms`, end to end along Z.
inline MoveList movesOnLines(std::initializer_list<int> lines, double ms = 100) {
  MoveList out;
  double z = 0;
  for (int line : lines) {
    Move m;
    m.type = MoveType::G1;
    m.from = {10, z};
    m.to = {10, z - 1};
    z -= 1;
    m.lineNumber = line;
    m.durationMs = ms;
    m.toolCode = "T0101";
    m.feedRate = 0.2;
    out.push_back(m);
  }
  return out;
}

// Lines a..b inclusive.
inline std::vector<int> lineRange(int a, int b) {
  std::vector<int> v;
  for (int i = a; i <= b; ++i) v.push_back(i);
  return v;
}

inline MoveList movesOnLines(const std::vector<int>& lines, double ms = 100) {
  MoveList out;
  for (int line : lines) {
    MoveList one = movesOnLines({line}, ms);
    one[0].from.z = -static_cast<double>(out.size());
    one[0].to.z = one[0].from.z - 1;
    out.push_back(one[0]);
  }
  return out;
}

inline std::vector<int> concat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline sync::SyncPoint paired(int code, int k1Line, int k2Line) {
  sync::SyncPoint p;
  p.mCode = code;
  p.k1 = sync::SyncRef{code, k1Line};
  p.k2 = sync::SyncRef{code, k2Line};
  p.status = sync::SyncStatus::Paired;
  return p;
}

inline sync::SyncPoint marker(int code, std::optional<int> k1Line, std::optional<int> k2Line, sync::SyncSideType k1Type,
                        sync::SyncSideType k2Type) {
  sync::SyncPoint p;
  p.mCode = code;
  if (k1Line) p.k1 = sync::SyncRef{code, *k1Line};
  if (k2Line) p.k2 = sync::SyncRef{code, *k2Line};
  p.status = k1Line && k2Line ? sync::SyncStatus::Paired : (k1Line ? sync::SyncStatus::K1Only : sync::SyncStatus::K2Only);
  p.k1Type = k1Type;
  p.k2Type = k2Type;
  return p;
}

struct Programs {
  MoveList k1;
  MoveList k2;
  std::vector<sync::SyncPoint> points;
  std::string dialect = "fanuc";
  std::string text1;
  std::string text2;
  bool twoChannel = true;
};

inline void load(PlaybackEngine& e, const Programs& s) {
  PlaybackConfig c;
  c.twoChannel = s.twoChannel;
  c.dialect = s.dialect;
  e.setConfig(c);
  e.setMoves(1, s.k1);
  e.setMoves(2, s.k2);
  e.setSyncSource(s.points, s.text1, s.text2);
}

// One row of a trace: the state after the frame at time t.
struct Row {
  double t;
  int s1;
  int s2;
  std::optional<int> w1;
  std::optional<int> w2;
};

}  // namespace velquor::playback::test
