// The results of one beam, one row each: its key, unit, type, how it is formed from the case's
// report, and its place in each output. dbsf-cli's JSON (in table order), the batch's CSV header
// and rows (and their JSON Lines), the text output's plain lines, and Python's BeamResult (its
// attributes, to_dict and pickling, Tables.beams' columns) are all made from BeamResults(), as
// the dose report's EventColumns drives its CSV, JSON and window: adding an output is one row.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Beam.h"
#include "BeamCalculation.h"
#include "Distribution.h"
#include "Session.h"

namespace dbsf {

// The type a result always has (each may also be null).
enum class ResultType { Number, Integer, Flag, Text, Numbers, Object };

// One result's value, for any front end to write in its own form.
struct ResultValue {
  enum class Kind { Absent, Null, Number, Integer, Flag, Text, Numbers, Object };
  Kind kind = Kind::Null;  // Absent: the output leaves the key out (JSON's map_method without a map)
  double number = 0;
  long long integer = 0;
  bool flag = false;
  std::string text;
  std::vector<double> numbers;
  std::vector<std::pair<std::string, ResultValue>> members;  // an object's, in their order

  static ResultValue Null() { return {}; }
  static ResultValue Absent() { return Make(Kind::Absent); }
  static ResultValue Of(double v) { ResultValue r = Make(Kind::Number); r.number = v; return r; }
  static ResultValue Of(const std::optional<double>& v) { return v ? Of(*v) : Null(); }
  static ResultValue Whole(long long v) { ResultValue r = Make(Kind::Integer); r.integer = v; return r; }
  static ResultValue Flag(bool v) { ResultValue r = Make(Kind::Flag); r.flag = v; return r; }
  static ResultValue Text(std::string v) { ResultValue r = Make(Kind::Text); r.text = std::move(v); return r; }
  static ResultValue TextIfAny(const std::optional<std::string>& v) { return v ? Text(*v) : Null(); }
  // A text that is empty when there is none (an absent-because reason): null then.
  static ResultValue TextOrNull(const std::string& v) { return v.empty() ? Null() : Text(v); }
  template <class Array>
  static ResultValue List(const Array& values) {
    ResultValue r = Make(Kind::Numbers);
    r.numbers.assign(std::begin(values), std::end(values));
    return r;
  }
  static ResultValue Object() { return Make(Kind::Object); }
  ResultValue& Add(std::string key, ResultValue value) {
    members.emplace_back(std::move(key), std::move(value));
    return *this;
  }
  bool IsNull() const { return kind == Kind::Null || kind == Kind::Absent; }

 private:
  static ResultValue Make(Kind kind) {
    ResultValue r;
    r.kind = kind;
    return r;
  }
};

// What the results of one case are formed from.
struct ResultSource {
  const Session& session;
  const BeamReport& report;
  const BeamTexts& inputs;                  // the texts the case used (the JSON's "inputs")
  std::optional<MapMethod> distribution;    // the map computed with the case, if one was
  const RelBsfMapArray* map = nullptr;      // that map, where the results read from it
};

struct ResultInfo {
  const char* key;   // the JSON key, Python's attribute and dict key
  ResultType type;
  const char* unit;  // the unit of a number ("" for none), as the text output writes it
  ResultValue (*value)(const ResultSource&);
  bool json;         // a key of dbsf-cli --json (in table order)
  // The batch: its column's name (null: not a column), its place among the result columns (1
  // first), and for a column that shows an input as the case gave it, that input (its cell is
  // then written for a refused row too).
  const char* batchColumn;
  int batchPlace;
  std::optional<Input> batchEcho;
  bool batchWithMapOnly;  // a column only of a batch whose header names map_method
  // Python: its place among BeamResult's fields (0: not one) and among Tables.beams' columns.
  int pythonPlace;
  int framePlace;
  const char* doc;   // BeamResult's docstring of it
  // The text output: a plain line "  <caption> <value to `digits` places> <unit>" where not null.
  const char* textCaption;
  int digits;
};

// Every result, in the order of the JSON.
std::span<const ResultInfo> BeamResults();

// The map's point at the field's edge on the x axis (the edge midpoint, y = 0) and at its corner:
// the outermost whole millimetre inside each half side, as the map lays out its points.
double EdgeMidpointPercent(const RelBsfMapArray& map, const Field& field);
double CornerPercent(const RelBsfMapArray& map, const Field& field);

// The rows of one output in the order of their places there.
std::vector<const ResultInfo*> ResultsInPlaceOrder(int ResultInfo::*place);

}  // namespace dbsf
