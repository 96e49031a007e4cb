/*
 * Tests the snippet library through its public functions: the built-in CNC texts, placeholder
 * filling, trigger ownership, and the reading and import of user snippets. A small local SHA-256,
 * itself checked against two known digests, condenses the joined built-in texts so that a changed
 * byte or a changed order shows up. The builtin() lookup feeds single entries to the drawing and
 * filling tests, while ids() flattens a list into one string so that membership and order are
 * compared together. The user tests turn JSON text into snippets with readUserSnippets and hand
 * that list to the import as the existing one.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "velquor/snippets/snippets.h"

using velquor::base::Json;

namespace velquor::snippets {
namespace {

// FIPS 180-4 SHA-256, enough to pin the built-in texts byte for byte.
std::string sha256Hex(std::string_view data) {
  // Indexed by round number, so the order of the words matters as much as their values.
  static constexpr std::uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
      0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
      0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
      0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
      0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  // Running state: each 64-byte block adds its result into these eight words, and the digest is
  // read from them at the end.
  std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string msg(data);
  // Taken before the padding is appended, because the length field must give the size of the input
  // alone: "abc" gives 24.
  const std::uint64_t bits = static_cast<std::uint64_t>(msg.size()) * 8;
  // The marker byte goes in even when the input already fills its block. Zeros then follow up to
  // 56 modulo 64, which leaves exactly 8 bytes for the length. "abc" takes 3 + 1 + 52 + 8 = 64
  // bytes, one block; a 56-byte input spills into a second one.
  msg += static_cast<char>(0x80);
  while (msg.size() % 64 != 56) msg += '\0';
  // The length is stored high byte first, so the loop counts the shift down from 56 to 0.
  for (int i = 7; i >= 0; --i) msg += static_cast<char>((bits >> (8 * i)) & 0xff);
  // Valid for r from 1 to 31 only; r = 0 would shift a 32-bit value by 32, which is undefined. The
  // calls below use 2 to 25.
  auto rotr = [](std::uint32_t x, int r) { return (x >> r) | (x << (32 - r)); };
  for (std::size_t off = 0; off < msg.size(); off += 64) {
    std::uint32_t w[64];
    // The bytes pass through unsigned char before widening. Where plain char is signed, the 0x80
    // marker would otherwise become 0xffffff80 and overwrite the higher bytes of the word.
    for (int i = 0; i < 16; ++i)
      w[i] = static_cast<std::uint32_t>(static_cast<unsigned char>(msg[off + 4 * i])) << 24 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(msg[off + 4 * i + 1])) << 16 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(msg[off + 4 * i + 2])) << 8 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(msg[off + 4 * i + 3]));
    // Each new word depends on words up to 16 places back, so the schedule has to be filled in
    // ascending order.
    for (int i = 16; i < 64; ++i) {
      std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The rounds work on copies, since the old state is still needed for the addition after them.
    // The last copy is hh because h is the state array.
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      // The sums are meant to wrap modulo 2^32, which unsigned arithmetic guarantees.
      std::uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The comma operator runs these from left to right, and each variable must be read before it
      // is overwritten: e takes the old d before d takes c, and a comes last, after b has copied
      // it.
      hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  // Walks each word from its top four bits down, so leading zeros are kept and the result is
  // always 64 characters long.
  for (std::uint32_t v : h)
    for (int i = 28; i >= 0; i -= 4) out += hex[(v >> i) & 0xf];
  return out;
}

// Checks the helper itself, so that a digest mismatch further down points to the snippet texts and
// not to the hash. Both inputs fit in one block, so chaining from block to block is not covered
// here.
TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Linear search by exact id. The returned reference points into the list from builtinSnippets(),
// so that list must outlive the call. An unknown id throws, which makes a renamed id fail the test
// that asked for it.
const Snippet& builtin(std::string_view id) {
  for (const Snippet& s : builtinSnippets())
    if (s.id == id) return s;
  throw std::runtime_error("no built-in " + std::string(id));
}

// Row i of the table describes entry i of the list, so adding, removing or moving a built-in means
// changing the table at the same position as well as both digests at the end.
TEST(BuiltinSnippets, OrderTriggersAndPlaceholders) {
  struct Row {
    const char* id;
    const char* trigger;
    std::size_t placeholders;
    bool form;
  } rows[] = {
      {"builtin-g70", "g70", 4, true},          {"builtin-g71", "g71", 13, true},
      {"builtin-g72", "g72", 13, true},         {"builtin-g73", "g73", 14, true},
      {"builtin-g75", "g75", 6, true},          {"builtin-g76", "g76", 11, true},
      {"builtin-g83", "g83", 5, true},          {"builtin-g84", "g84", 3, true},
      {"builtin-g87", "g87", 6, true},          {"builtin-g88", "g88", 4, true},
      {"builtin-cycle95-rough", "cycle95", 7, false},   {"builtin-cycle95-finish", "cycle95f", 2, false},
      {"builtin-cycle95-face", "cycle95face", 7, false}, {"builtin-cycle95-pattern", "cycle95id", 7, false},
      {"builtin-cycle93", "cycle93", 9, false},  {"builtin-cycle99", "cycle99", 16, false},
      {"builtin-cycle83-z", "cycle83", 13, false}, {"builtin-cycle84-z", "cycle84", 10, false},
      {"builtin-cycle84-x", "cycle84x", 11, false}, {"builtin-header", "header", 7, true},
      {"builtin-tool-block", "tool", 9, true},
  };
  const auto& all = builtinSnippets();
  // Must stop the test on a mismatch, because the loop uses the list's index on rows too.
  ASSERT_EQ(all.size(), std::size(rows));
  std::string codes, descriptions;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Snippet& s = all[i];
    SCOPED_TRACE(rows[i].id);
    EXPECT_EQ(s.id, rows[i].id);
    // An absent trigger turns into an empty string, which matches no row, so every built-in has to
    // have one.
    EXPECT_EQ(s.trigger.value_or(""), rows[i].trigger);
    // Holds distinct names, so the count in the table is of form fields and not of occurrences in
    // the code.
    const auto names = placeholderNames(s.code);
    EXPECT_EQ(names.size(), rows[i].placeholders);
    EXPECT_EQ(s.placeholderMeta.has_value(), rows[i].form);
    // Every field of a form has its label and, when it is a text field, a hint.
    if (s.placeholderMeta) {
      // Fatal for the same reason as the size check above: the loop indexes the metadata by the
      // position of the name.
      ASSERT_EQ(s.placeholderMeta->size(), names.size());
      for (std::size_t k = 0; k < names.size(); ++k) {
        // The metadata is an ordered list of pairs and has to follow the order in which the names
        // first appear in the code.
        const auto& [name, meta] = (*s.placeholderMeta)[k];
        EXPECT_EQ(name, names[k]);
        EXPECT_TRUE(meta.label && !meta.label->empty()) << name;
        if (!meta.inputType) {
          EXPECT_TRUE(meta.hint && !meta.hint->empty()) << name;
        }
      }
    }
    EXPECT_TRUE(s.builtin);
    EXPECT_EQ(s.createdAt, 0);
    // The two templates carry no drawing; every cycle one of its own frame.
    const bool templ = s.category == "templates";
    EXPECT_EQ(s.diagram.has_value(), !templ);
    if (s.diagram) {
      // With a start position of 0, rfind can match only at the very beginning, so this is a
      // prefix test.
      EXPECT_EQ(s.diagram->rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 340 210\"", 0), 0u);
      EXPECT_NE(s.diagram->find("fill=\"#12121e\""), std::string::npos);
    }
    // The line break closes each text, so words moved from one snippet to its neighbour still
    // change the digest.
    codes += s.code + "\n";
    descriptions += s.description + "\n";
  }
  // Any edit to a built-in code, spacing included, needs a new digest here; the next one does the
  // same for the descriptions.
  EXPECT_EQ(sha256Hex(codes), "33234a0040f27c207724799c0922676072ee54f53e27145f83d8f71fbff9ae15");
  EXPECT_EQ(sha256Hex(descriptions), "c45ef53730221cd70df45ca27f4a90e5f510c2469650dbd9ca0e10ff95c5498c");
}

// The four cycle95 entries must carry identical drawing text, while the two cycle84 variants must
// differ from each other.
TEST(BuiltinSnippets, DrawingsShared) {
  const auto& rough = builtin("builtin-cycle95-rough");
  for (const char* id : {"builtin-cycle95-finish", "builtin-cycle95-face", "builtin-cycle95-pattern"})
    EXPECT_EQ(builtin(id).diagram, rough.diagram) << id;
  EXPECT_NE(builtin("builtin-cycle84-x").diagram, builtin("builtin-cycle84-z").diagram);
  // The VARI legend pairs OD roughing with OD finishing.
  EXPECT_NE(rough.diagram->find("VARI  1 = rough, 5 = finish"), std::string::npos);
  EXPECT_NE(builtin("builtin-g70").diagram->find("G70  Finishing Cycle"), std::string::npos);
}

TEST(Placeholders, NamesOnceInOrder) {
  // The second {{a}} adds nothing, {{}} has no name to give and {{c is not closed, which leaves a
  // and b.
  EXPECT_EQ(placeholderNames("{{a}} {{b}} {{a}} {{}} {{c"), (std::vector<std::string>{"a", "b"}));
  // The first two braces open the placeholder, so the third one becomes part of the name.
  EXPECT_EQ(placeholderNames("{{{x}}"), (std::vector<std::string>{"{x"}));
}

// Both formats read the number at the start of the text and return the text unchanged when there
// is none. zeroPad drops the sign and the fraction before padding, so -7 gives 07 and 3.9 gives
// 03. x1000int rounds halves upward: 0.0005 becomes 0.5 and then 1, but -0.0005 becomes -0.5 and
// then 0. 1e400 is too large for a double and comes back as typed.
TEST(Placeholders, FormatValue) {
  const PlaceholderFormat pad2{"zeroPad", 2};
  const PlaceholderFormat x1000{"x1000int", 0};
  struct Case {
    const char* value;
    const PlaceholderFormat* format;
    const char* out;
  } cases[] = {
      {"5", &pad2, "05"},       {"12", &pad2, "12"},      {"123", &pad2, "123"},  // never cut
      {"-7", &pad2, "07"},      {"3.9", &pad2, "03"},     {"", &pad2, ""},
      {" 4x", &pad2, "04"},     {"abc", &pad2, "abc"},
      {"0.5", &x1000, "500"},   {"2.273", &x1000, "2273"}, {"0.0005", &x1000, "1"},  // half up
      {"-0.0005", &x1000, "0"}, {"abc", &x1000, "abc"},   {"2", &x1000, "2000"},
      {"0,5", &x1000, "500"},   // a decimal comma
      {"1e400", &x1000, "1e400"}, {"1.5mm", &x1000, "1500"},
      {"7", nullptr, "7"},
  };
  for (const Case& c : cases) {
    // A null pointer in the table becomes an empty optional, which stands for a field without a
    // format.
    std::optional<PlaceholderFormat> f;
    if (c.format) f = *c.format;
    EXPECT_EQ(formatPlaceholderValue(c.value, f), c.out) << c.value;
  }
}

// The element type is the map's own value_type, so a braced list converts directly into the map on
// return.
std::map<std::string, std::string> values(std::initializer_list<std::pair<const std::string, std::string>> v) {
  return v;
}

TEST(Placeholders, FillBuiltins) {
  const Snippet& g75 = builtin("builtin-g75");
  // The metadata supplies the formats: 0.5 and 2 come out as 500 and 2000. No value is given for
  // groove_feed, so its placeholder stays visible in the result.
  std::string out = fillSnippetPlaceholders(g75.code, values({{"peck_depth_mm", "0.5"}, {"step_over_mm", "2"}}),
                                            &*g75.placeholderMeta);
  EXPECT_NE(out.find(" P500 Q2000 F{{groove_feed}}"), std::string::npos) << out;

  const Snippet& g76 = builtin("builtin-g76");
  // The three values are padded to two digits and joined, 02 then 00 then 60. Without the padding
  // the word would read P2060.
  out = fillSnippetPlaceholders(g76.code, values({{"pass_count", "2"}, {"spring_passes", "0"}, {"thread_angle", "60"}}),
                                &*g76.placeholderMeta);
  EXPECT_NE(out.find("G76 P020060 Q{{min_cut_depth_mm}}"), std::string::npos) << out;

  const Snippet& tool = builtin("builtin-tool-block");
  // Tool 7 and offset 7 are each padded to give T0707, and direction 4 ends up as M04. The retract
  // value is a whole line of code with its comment, and it must start a line of its own.
  out = fillSnippetPlaceholders(tool.code,
                                values({{"tool_number", "7"}, {"offset_number", "7"},
                                        {"home_retract", "G28 U0 W0              (retract home before tool change)"},
                                        {"spindle_mode", "G96"}, {"spindle_value", "200"}, {"spindle_dir", "4"}}),
                                &*tool.placeholderMeta);
  EXPECT_NE(out.find("T0707 M06"), std::string::npos) << out;
  EXPECT_NE(out.find("\nG28 U0 W0"), std::string::npos) << out;
  EXPECT_NE(out.find("G96 S200 M04"), std::string::npos) << out;
}

// The null metadata pointer means that no format applies, so values go in as given.
TEST(Placeholders, FillOnePass) {
  // A value that looks like a placeholder is not filled again; a missing one stays.
  EXPECT_EQ(fillSnippetPlaceholders("{{a}}-{{b}}-{{a}}-{{c}}", values({{"a", "{{b}}"}, {"b", "2"}}), nullptr),
            "{{b}}-2-{{b}}-{{c}}");
}

// The comma goes in front of each id but the first, and an empty list gives an empty string.
std::string ids(const std::vector<Snippet>& list) {
  std::string out;
  for (const Snippet& s : list) out += (out.empty() ? "" : ",") + s.id;
  return out;
}

// An empty or blank value removes the whole word, its letter or "LIMS=" included, along with one
// adjoining space. The line break stays, so LIMS leaves an empty line behind. Digits next to the
// placeholder, as in T{{v}}01 or X1{{v}}, mean that it is only part of a word, and then the rest
// is kept. Zero is a real value and is filled in.
TEST(Placeholders, AnEmptyFieldLeavesItsWordOut) {
  struct Case {
    const char* code;
    const char* value;
    const char* out;
  } cases[] = {
      {"G70 P10 Q20 F{{v}} S1000", "", "G70 P10 Q20 S1000"},
      {"F{{v}} G1 X5\nG0", "", "G1 X5\nG0"},
      {"G96 S200\nLIMS={{v}}\nG0", " ", "G96 S200\n\nG0"},
      {"G1 X5 F{{v}} ; feed", "", "G1 X5 ; feed"},
      // Not a word's value: the placeholder alone goes.
      {"({{v}})|CYCLE95(\"{{v}}\", 1)|T{{v}}01|X1{{v}} Z2", "", "()|CYCLE95(\"\", 1)|T01|X1 Z2"},
      {"G1 X{{v}} Z-5", "0", "G1 X0 Z-5"},
  };
  for (const Case& c : cases) {
    std::string code = c.code, out = c.out;
    // A bar in a row stands for a line break, which lets one row check four separate lines.
    for (char& ch : code) if (ch == '|') ch = '\n';
    for (char& ch : out) if (ch == '|') ch = '\n';
    EXPECT_EQ(fillSnippetPlaceholders(code, values({{"v", c.value}}), nullptr), out) << c.code;
  }
}

// Triggers are compared without regard to case or surrounding blanks, across built-in and user
// snippets alike. An empty or blank trigger belongs to nobody.
TEST(Snippets, OneTriggerRuleForSaveAndImport) {
  auto users = readUserSnippets(R"([{"id":"u1","name":"Mine","code":"G0","trigger":"mine"}])");
  struct Case {
    const char* trigger;
    const char* owner;  // id, or "" when free
  } cases[] = {
      {"g71", "builtin-g71"}, {" G71 ", "builtin-g71"}, {"mine", "u1"}, {"MINE", "u1"}, {"free", ""}, {"", ""}, {"  ", ""},
  };
  for (const Case& c : cases) {
    const Snippet* owner = snippetTriggerOwner(c.trigger, users);
    EXPECT_EQ(owner ? owner->id : "", c.owner) << "'" << c.trigger << "'";
  }
  // The import refuses the same triggers, and one taken earlier in the file.
  auto r = importUserSnippets(users, Json::parse(R"([{"id":"a","name":"A","code":"G1","trigger":"g71"},
      {"id":"b","name":"B","code":"G1","trigger":"Mine"}, {"id":"c","name":"C","code":"G1","trigger":"new"},
      {"id":"d","name":"D","code":"G1","trigger":"new"}, {"id":"e","name":"E","code":"G1"}])"));
  ASSERT_TRUE(r.ok);
  // Here a clashes with the built-in g71, b with the user's mine despite its capital, and d with c
  // from the same file. The last record, e, has no trigger and so cannot clash.
  EXPECT_EQ(ids(r.ok->list), "u1,c,e");
  EXPECT_EQ(r.ok->skippedTrigger, 3);
  // The total over all reasons; it equals the trigger count because nothing else was refused here.
  EXPECT_EQ(r.ok->skipped, 3);
}

// Absent, malformed, non-array and empty storage all read as an empty list, and one bad record
// does not cost the others.
TEST(UserSnippets, ReadStored) {
  struct Case {
    std::optional<std::string> stored;
    const char* ids;
  } cases[] = {
      {std::nullopt, ""},
      {"{}", ""},
      {"x", ""},
      {"[]", ""},
      // null, a number, a record without code, a null name, a repeated id and a
      // built-in's id go; the good ones stay.
      {R"([null, 5, {"id":"u1","name":"A","code":"G0"}, {"id":"u2","name":null,"code":"G1"},
           {"id":"u3","name":"B","code":""}, {"id":"u1","name":"again","code":"G2"},
           {"id":"builtin-g71","name":"mine","code":"G3"}, {"id":"u4","name":"C","code":"G4"}])",
       "u1,u4"},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(readUserSnippets(c.stored)), c.ids) << c.stored.value_or("(absent)");
}

// A wrong type in an optional field costs only that field, whereas a bad name or code drops the
// whole record.
TEST(UserSnippets, WrongTypedFieldsTakeDefaults) {
  auto list = readUserSnippets(R"([{"id":"u1","name":"A","code":"G0","description":7,"category":null,"dialect":[],
      "trigger":5,"builtin":true,"createdAt":"x","diagram":{},
      "placeholderMeta":{"a":{"label":3,"format":{"type":"zeroPad","width":1000}},"b":"x",
                         "c":{"format":{"type":"zeroPad","width":3}, "inputType":"radio"}}}])");
  ASSERT_EQ(list.size(), 1u);
  const Snippet& s = list[0];
  EXPECT_EQ(s.description, "");
  EXPECT_EQ(s.category, "custom");
  EXPECT_EQ(s.dialect, "any");
  EXPECT_FALSE(s.trigger);
  // The stored record says true, but a user snippet does not become a built-in by claiming so.
  EXPECT_FALSE(s.builtin);
  EXPECT_EQ(s.createdAt, 0);
  EXPECT_FALSE(s.diagram);
  ASSERT_TRUE(s.placeholderMeta);
  // Of the three members, b is a string and is dropped, so a is at index 0 and c at index 1.
  ASSERT_EQ(s.placeholderMeta->size(), 2u);
  EXPECT_FALSE((*s.placeholderMeta)[0].second.label);
  // A width of 1000 discards the whole format, while the width of 3 in the next entry is kept.
  EXPECT_FALSE((*s.placeholderMeta)[0].second.format);
  EXPECT_EQ((*s.placeholderMeta)[1].second.format->width, 3);
  EXPECT_FALSE((*s.placeholderMeta)[1].second.inputType);
  // The stored form reads back the same.
  Json again = Json::array({snippetToJson(s)});
  // Goes through text and compares the JSON forms, which covers every field that is written out.
  EXPECT_EQ(snippetToJson(readUserSnippets(again.dump())[0]), snippetToJson(s));
}

TEST(UserSnippets, Import) {
  auto stored = readUserSnippets(R"([{"id":"u1","name":"A","code":"G0"},{"id":"u2","name":"B","code":"G1"}])");
  // Serialises the stored list the way it is saved, so the first import below meets only ids it
  // already has.
  Json storedJson = Json::array();
  for (const Snippet& s : stored) storedJson.push_back(snippetToJson(s));

  // The exported list again: nothing new.
  auto again = importUserSnippets(stored, storedJson);
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.ok->imported, 0);
  EXPECT_EQ(again.ok->skipped, 2);
  EXPECT_EQ(ids(again.ok->list), "u1,u2");

  // Taken: u3 (once), u5; skipped: stored u1, the second u3, a built-in's id,
  // a record without a name, a number.
  auto mixed = importUserSnippets(stored, Json::parse(R"([{"id":"u3","name":"C","code":"G2","builtin":true},
      {"id":"u1","name":"X","code":"G3"}, {"id":"u3","name":"D","code":"G4"},
      {"id":"builtin-g70","name":"E","code":"G5"}, {"id":"u4","code":"G6"}, 7,
      {"id":"u5","name":"F","code":"G7"}])"));
  ASSERT_TRUE(mixed.ok);
  EXPECT_EQ(mixed.ok->imported, 2);
  // The sum of the three reasons checked below: 3 + 2 + 0 = 5.
  EXPECT_EQ(mixed.ok->skipped, 5);
  // Each under its own reason: three known ids, two without a name or at all.
  EXPECT_EQ(mixed.ok->skippedDuplicate, 3);
  EXPECT_EQ(mixed.ok->skippedIncomplete, 2);
  EXPECT_EQ(mixed.ok->skippedTrigger, 0);
  EXPECT_EQ(ids(mixed.ok->list), "u1,u2,u3,u5");
  // Index 2 is u3, whose record in the file claims builtin true; the import clears it.
  EXPECT_FALSE(mixed.ok->list[2].builtin);

  // These inputs refuse the whole file, even though u9 in the second is a good record. A null
  // element is treated more strictly than the number 7 above, which was merely skipped. The
  // message counts from 1, so index 1 is reported as element 2.
  struct Bad {
    const char* file;
    const char* error;
  } bad[] = {
      {R"({"id":"u9"})", "Invalid format: expected an array."},
      {R"([{"id":"u9","name":"A","code":"G0"}, null])", "Invalid format: element 2 is null."},
  };
  for (const Bad& b : bad) {
    auto r = importUserSnippets(stored, Json::parse(b.file));
    EXPECT_FALSE(r.ok) << b.file;
    EXPECT_EQ(r.error, b.error);
  }
}

}  // namespace
}  // namespace velquor::snippets
