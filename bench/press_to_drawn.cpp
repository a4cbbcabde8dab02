// The distribution command in the windows, timed from the press to the drawn map. The main window
// is made as the program makes it (application look, shipped data, Form1), offscreen unless
// QT_QPA_PLATFORM says otherwise. For each field option asked for: 150 kV typed into its box, the
// option selected, then per run a new calculation (Command2) and, timed, a press of Command3 until
// its click handler returns with the map drawn (Form2 visible, the map picture not black at the
// centre). During the first timed run it counts the turns of the event loop (a zero timer) and all
// events delivered, the longest gap between two turns, and the distinct progress texts of Label4.
// The literal distribution is timed on the same inputs, once alone and once inside the same steps
// as the command (progress window, its text and an event-loop turn per map point, map drawn).
//   dbsf_bench_press_to_drawn [--data DIR] [--runs N] [--literal-runs M] [--kv TEXT] [--fields 40,10]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "Calculator.h"
#include "Controls.h"
#include "Form1.h"
#include "Form2.h"
#include "Form3.h"
#include "ProgressText.h"
#include "Startup.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Summary {
  double min = 0, median = 0;
};

Summary Summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  Summary s;
  if (v.empty()) return s;
  s.min = v.front();
  const std::size_t n = v.size();
  s.median = (n % 2) ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
  return s;
}

// Counts every delivered event while armed.
class EventCounter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (armed) ++events;
    return QObject::eventFilter(watched, event);
  }
  bool armed = false;
  long events = 0;
};

// The turns of the event loop: a zero timer fires once on every pass of the loop that handles timers.
struct LoopTurns {
  bool armed = false;
  long turns = 0;
  Clock::time_point last{};
  double longestGapMs = 0;
  long longestGapBefore = 0;  // the turn that ended the longest gap (turns + 1: the return)
  void gap(double ms, long before) {
    if (ms > longestGapMs) {
      longestGapMs = ms;
      longestGapBefore = before;
    }
  }
  void turn() {
    if (!armed) return;
    const auto now = Clock::now();
    gap(Ms(last, now), turns + 1);  // the first gap runs from the press
    last = now;
    ++turns;
  }
};

// The centre of the drawn map (0, 0 mm) is not the black background.
bool MapDrawnAtCentre(dbsf::ui::Form2& form2) {
  const QImage& image = form2.mapPicture()->image();
  const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
  return form2.isVisible() && form2.mapDrawn() && centre != QColor(Qt::black);
}

double MaxRelativeDifference(const dbsf::RelBsfMapArray& a, const dbsf::RelBsfMapArray& b) {
  double m = 0;
  for (int i = 0; i < dbsf::kMapSize; ++i) {
    for (int j = 0; j < dbsf::kMapSize; ++j) {
      const double d = std::abs(a[i][j] - b[i][j]);
      m = std::max(m, a[i][j] != 0 ? d / std::abs(a[i][j]) : d);
    }
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace dbsf;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  std::string dataDirectory, kvText = "150", fieldsText = "40,10";
  int runs = 9, literalRuns = 3;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    const bool hasValue = k + 1 < argc;
    if (arg == "--data" && hasValue) {
      dataDirectory = argv[++k];
    } else if (arg == "--runs" && hasValue) {
      runs = std::max(1, std::atoi(argv[++k]));
    } else if (arg == "--literal-runs" && hasValue) {
      literalRuns = std::max(0, std::atoi(argv[++k]));
    } else if (arg == "--kv" && hasValue) {
      kvText = argv[++k];
    } else if (arg == "--fields" && hasValue) {
      fieldsText = argv[++k];
    } else {
      std::fprintf(stderr,
                   "usage: dbsf_bench_press_to_drawn [--data DIR] [--runs N] [--literal-runs M] [--kv TEXT] "
                   "[--fields 40,10]\n");
      return 64;
    }
  }

  QApplication app(argc, argv);
  ui::ApplyApplicationLook(app);
  const std::string directory = FindDataDirectory(dataDirectory, argc > 0 ? argv[0] : "");
  const std::optional<DataTables> tables = ui::LoadTablesOrReport(directory);
  if (!tables) return 2;
  std::printf("data: %s\n", directory.empty() ? "(current folder)" : directory.c_str());

  ui::Form1 form1(*tables);
  form1.show();
  QCoreApplication::processEvents();

  auto* command2 = form1.findChild<QPushButton*>(QStringLiteral("Command2"));
  auto* command3 = form1.findChild<QPushButton*>(QStringLiteral("Command3"));
  auto* text5 = form1.findChild<ui::InputBox*>(QStringLiteral("Text5"));
  if (!command2 || !command3 || !text5) {
    std::fprintf(stderr, "the main window lacks Command2, Command3 or Text5\n");
    return 1;
  }
  text5->setText(QString::fromStdString(kvText));

  // Made before the first distribution so that its texts can be followed from the first run on.
  ui::Form3& form3 = form1.ensureForm3();
  bool recordTexts = false;
  std::vector<QString> texts;
  QObject::connect(&form3, &ui::Form3::remainingChanged, [&](const QString& text) {
    if (recordTexts && (texts.empty() || texts.back() != text)) texts.push_back(text);
  });

  EventCounter counter;
  app.installEventFilter(&counter);
  LoopTurns loop;
  QTimer zero;
  zero.setInterval(0);
  QObject::connect(&zero, &QTimer::timeout, [&] { loop.turn(); });
  zero.start();

  int status = 0;
  std::vector<std::string> fields;
  for (std::size_t start = 0; start <= fieldsText.size();) {
    const std::size_t comma = std::min(fieldsText.find(',', start), fieldsText.size());
    fields.push_back(fieldsText.substr(start, comma - start));
    start = comma + 1;
  }
  for (const std::string& field : fields) {
    const std::optional<FieldOption> option = FieldOptionFromSide(std::atof(field.c_str()));
    if (!option) {
      std::fprintf(stderr, "no field option of %s cm\n", field.c_str());
      return 64;
    }
    const char* optionName = *option == FieldOption::Option4   ? "Option4"
                             : *option == FieldOption::Option5 ? "Option5"
                             : *option == FieldOption::Option6 ? "Option6"
                                                               : "Option7";
    auto* radio = form1.findChild<QRadioButton*>(QString::fromLatin1(optionName));
    if (!radio) {
      std::fprintf(stderr, "the main window lacks %s\n", optionName);
      return 1;
    }
    radio->click();

    std::vector<double> pressToDrawn, paintAfter;
    for (int r = 0; r < runs; ++r) {
      command2->click();  // a new calculation: the next distribution recomputes
      QCoreApplication::processEvents();
      if (form1.calculator().DistributionReady() != 0 || !command3->isEnabled()) {
        std::fprintf(stderr, "the calculation did not run\n");
        return 1;
      }
      const bool observe = r == 0;
      if (observe) {
        texts.clear();
        recordTexts = loop.armed = counter.armed = true;
        loop.turns = 0;
        loop.longestGapMs = 0;
        loop.longestGapBefore = 0;
        counter.events = 0;
      }
      const auto t0 = Clock::now();
      loop.last = t0;
      command3->click();
      const auto t1 = Clock::now();
      if (observe) {
        // The gaps at both ends: from the press to the first turn and from the last turn to the return.
        loop.gap(Ms(loop.last, t1), loop.turns + 1);
        recordTexts = loop.armed = counter.armed = false;
      }
      QCoreApplication::processEvents();  // the drawn map reaches the screen
      const auto t2 = Clock::now();
      ui::Form2* form2 = form1.form2();
      if (!form2 || !MapDrawnAtCentre(*form2) || form3.isVisible()) {
        std::fprintf(stderr, "run %d: the map is not drawn (or the progress window is still shown)\n", r);
        status = 1;
      }
      pressToDrawn.push_back(Ms(t0, t1));
      paintAfter.push_back(Ms(t1, t2));
      if (observe) {
        std::printf("%s cm, %s kV, first run: %.3f ms, %ld event-loop turns, %ld events, longest gap between "
                    "turns %.3f ms (before turn %ld; %ld = the return)\n",
                    field.c_str(), kvText.c_str(), Ms(t0, t1), loop.turns, counter.events, loop.longestGapMs,
                    loop.longestGapBefore, loop.turns + 1);
        std::string shown;
        for (const QString& t : texts) shown += (shown.empty() ? "" : " ") + t.toStdString();
        std::printf("  Label4 texts (%zu distinct in turn): %s\n", texts.size(), shown.c_str());
      }
    }
    const Summary s = Summarise(pressToDrawn);
    const Summary p = Summarise(paintAfter);
    std::printf("%s cm, %s kV: press to drawn (fast, the command itself) min %.3f ms, median %.3f ms over %d runs; "
                "the paint after it min %.3f ms, median %.3f ms\n",
                field.c_str(), kvText.c_str(), s.min, s.median, runs, p.min, p.median);

    // The same inputs as the last distribution of the command, for the two distributions alone.
    const Calculator& calculator = form1.calculator();
    DistributionInputs inputs;
    inputs.HalfSide_cm = HalfSideOf(*option);
    inputs.TubeVoltage = calculator.Settings().TubeVoltage;
    inputs.DoseWeight = calculator.Central().DoseWeight;
    inputs.TopGridIndex = calculator.Central().TopGridIndex;
    auto fastMap = std::make_unique<RelBsfMapArray>();
    auto literalMap = std::make_unique<RelBsfMapArray>();
    std::vector<double> fastAlone, literalAlone, literalCommand;
    for (int r = 0; r < runs; ++r) {
      const auto a = Clock::now();
      ComputeBsfDistributionFast(inputs, *tables, *fastMap);
      fastAlone.push_back(Ms(a, Clock::now()));
    }
    for (int r = 0; r < literalRuns; ++r) {
      const auto a = Clock::now();
      ComputeBsfDistributionLiteral(inputs, *tables, *literalMap);
      literalAlone.push_back(Ms(a, Clock::now()));
    }
    // The command's steps with the literal distribution: the progress window shown, its text set and
    // one event-loop turn per map point, then hidden and the map drawn and shown.
    ui::Form2& form2 = *form1.form2();
    for (int r = 0; r < literalRuns; ++r) {
      command2->click();
      QCoreApplication::processEvents();
      const auto a = Clock::now();
      form3.setRemaining(QStringLiteral("0"));
      form3.showCentred();
      QCoreApplication::processEvents();
      ComputeBsfDistributionLiteral(inputs, *tables, *literalMap, [&](long n, long T) {
        form3.setRemaining(QString::fromStdString(display::ProgressText(n, T)));
        QCoreApplication::processEvents();
      });
      QCoreApplication::processEvents();
      form3.hide();
      form2.clearMap();
      form2.drawMap(*literalMap);
      form2.clearReadouts();
      form2.showInFront();
      literalCommand.push_back(Ms(a, Clock::now()));
      if (!MapDrawnAtCentre(form2)) {
        std::fprintf(stderr, "literal run %d: the map is not drawn\n", r);
        status = 1;
      }
    }
    const Summary fa = Summarise(fastAlone);
    std::printf("%s cm, %s kV: fast distribution alone min %.3f ms, median %.3f ms (%ld map points)\n", field.c_str(),
                kvText.c_str(), fa.min, fa.median, DistributionPointCount(inputs.HalfSide_cm));
    if (literalRuns > 0) {
      const Summary la = Summarise(literalAlone);
      const Summary lc = Summarise(literalCommand);
      std::printf("%s cm, %s kV: literal distribution alone min %.3f ms, median %.3f ms; press to drawn with the "
                  "literal one (the command's steps) min %.3f ms, median %.3f ms over %d runs\n",
                  field.c_str(), kvText.c_str(), la.min, la.median, lc.min, lc.median, literalRuns);
      std::printf("%s cm: largest relative difference fast / literal map %.3g; command's map / fast map %.3g\n",
                  field.c_str(), MaxRelativeDifference(*literalMap, *fastMap),
                  MaxRelativeDifference(calculator.RelBsfMap(), *fastMap));
    }
  }
  zero.stop();
  form1.setProgramEnd([] {});
  return status;
}
