// The engine's record and published values as JSON for the documents.
#include "velquor/playback/playback.h"

namespace velquor::playback {

using base::Json;

namespace {

// Writes the playback engine's record and its published values as JSON objects. publishedToJson
// joins the shared fields, one object for each of the two channels and the complete record.
// Optional integers that are unset become null, so their keys are still present.
Json orNull(const std::optional<int>& v) { return v ? Json(*v) : Json(nullptr); }

Json channelToJson(PlaybackEngine& engine, int c) {
  const ChannelPublished& pub = engine.channel(c);
  const PlaybackState& s = engine.state();
  Json j = Json::object();
  // Any c other than 2 selects the channel 1 fields of the record, here and in the lines below.
  j["step"] = c == 2 ? s.step2 : s.step;
  j["total"] = c == 2 ? s.total2 : s.total;
  j["activeLine"] = orNull(pub.activeLine);
  j["selected"] = orNull(pub.selected);
  j["moveInfo"] = pub.info ? moveInfoToJson(*pub.info) : Json(nullptr);
  j["waitingFor"] = orNull(c == 2 ? s.k2Waiting : s.k1Waiting);
  j["waiteFor"] = orNull(c == 2 ? s.k2WaiteFor : s.k1WaiteFor);
  j["lastSyncStep"] = c == 2 ? s.lastSyncStep2 : s.lastSyncStep1;
  j["syncDistance"] = engine.syncDistance(c);
  j["progress"] = engine.progress(c);
  return j;
}

}  // namespace

// Keeps both channels side by side under the record's own field names, while channelToJson gives
// the two channels the same keys.
Json playbackStateToJson(const PlaybackState& s) {
  Json j = Json::object();
  j["isPlaying"] = s.isPlaying;
  j["speed"] = s.speed;
  j["lastTime"] = s.lastTime;
  j["accum1"] = s.accum1;
  j["accum2"] = s.accum2;
  j["step"] = s.step;
  j["step2"] = s.step2;
  j["total"] = s.total;
  j["total2"] = s.total2;
  j["loopEnabled"] = s.loopEnabled;
  j["fromStep"] = s.fromStep;
  j["fromStep2"] = s.fromStep2;
  j["toStep"] = s.toStep;
  j["toStep2"] = s.toStep2;
  j["k1Waiting"] = orNull(s.k1Waiting);
  j["k2Waiting"] = orNull(s.k2Waiting);
  j["lastSyncStep1"] = s.lastSyncStep1;
  j["lastSyncStep2"] = s.lastSyncStep2;
  j["setmFired"] = s.setmFired;
  j["k1WaiteFor"] = orNull(s.k1WaiteFor);
  j["k2WaiteFor"] = orNull(s.k2WaiteFor);
  return j;
}

Json publishedToJson(PlaybackEngine& engine) {
  Json j = Json::object();
  j["isPlaying"] = engine.state().isPlaying;
  j["speed"] = engine.state().speed;
  j["loopEnabled"] = engine.state().loopEnabled;
  j["k1"] = channelToJson(engine, 1);
  j["k2"] = channelToJson(engine, 2);
  // The record repeats isPlaying, speed and loopEnabled from above, so it is complete when read by
  // itself.
  j["state"] = playbackStateToJson(engine.state());
  return j;
}

}  // namespace velquor::playback
