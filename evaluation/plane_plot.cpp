/*
 * Draws an evaluation as an SVG picture, built up as one string. The largest UI and OI among the
 * points fix the two axes, and the spread of the OI values decides between a linear and a
 * logarithmic vertical axis. Two lambdas then map shares to pixels, and everything inside the plot
 * goes through them. Elements are appended from back to front, since SVG paints later ones over
 * earlier ones: grid, truncation line, ray, marked points, legend.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "evaluation/evaluation.hpp"

namespace stemkit::evaluation {
namespace {

// The svg element in plane_plot_svg repeats 720 and 520 as literal text, so a change of width or
// height has to be made there too.
constexpr double width = 720;
constexpr double height = 520;
constexpr double left = 90;
constexpr double right = 50;
constexpr double top = 50;
constexpr double bottom = 70;
constexpr int tick_count = 5;

// `format` must take exactly one double. Text beyond 31 characters would be cut.
std::string number(double value, const char* format = "%.1f") {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The picture's elements, each on a line of its own; `style` holds further attributes.
class Picture {
 public:
  void line(double x1, double y1, double x2, double y2, std::string_view style) {
    append("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" ", x1, y1, x2, y2);
    finish(style);
  }
  void rectangle(double x, double y, double w, double h, std::string_view style) {
    append("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" ", x, y, w, h);
    finish(style);
  }
  void circle(double x, double y, double radius, std::string_view style) {
    append("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\" ", x, y, radius);
    finish(style);
  }
  // `body` is XML text already.
  void text(double x, double y, std::string_view body, std::string_view style = "") {
    append("<text x=\"%.1f\" y=\"%.1f\" ", x, y);
    svg_ += style;
    svg_ += '>';
    svg_ += body;
    svg_ += "</text>\n";
  }
  // The caller supplies finished markup, including any line feed.
  void raw(std::string_view element) { svg_ += element; }
  [[nodiscard]] const std::string& svg() const { return svg_; }

 private:
  // snprintf returns the length the whole text needs, not what it stored, so a format and its
  // numbers must fit in 159 characters. A negative result, an error, appends nothing.
  template <class... Numbers>
  void append(const char* format, Numbers... numbers) {
    char text[160];
    const int size = std::snprintf(text, sizeof text, format, numbers...);
    svg_.append(text, static_cast<std::size_t>(std::max(size, 0)));
  }
  void finish(std::string_view style) {
    svg_ += style;
    svg_ += "/>\n";
  }
  std::string svg_;
};

// Works byte by byte and does not recognise entities, so text must be escaped just once: a second
// pass would turn "&lt;" into "&amp;lt;".
std::string escaped(std::string_view text) {
  std::string out;
  for (const char byte : text) {
    switch (byte) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control bytes are not allowed in XML text; anything else (UTF-8) is kept.
        out += static_cast<unsigned char>(byte) < 0x20 ? '?' : byte;
    }
  }
  return out;
}

// A round step (1, 2 or 5 times a power of ten) that splits [0, top_value] into at most
// tick_count parts.
double tick_step(double top_value) {
  // `top_value` must be above 0 for the logarithm. For 0.54, rough is 0.108 and power 0.1; 1 * 0.1
  // is too small, so the step is 0.2 and three parts cover the range.
  const double rough = top_value / tick_count;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (factor * power >= rough) return factor * power;
  }
  // Reached only if rounding in log10 or pow leaves even ten times the power just below rough.
  return 10 * power;
}

// One axis: the range [0, end] shown, with its ticks.
struct Axis {
  double step;
  double end;
  explicit Axis(double largest) {
    // The 8% of headroom keeps the largest point off the edge; with nothing above 0 the axis runs
    // to 1. For 0.5, wanted is 0.54, the step 0.2 and the end 0.6. For 0.95, wanted is 1.026 and
    // the step 0.5, which would end at 1.5, so the end is cut to 1. The 1e-9 stops rounding from
    // adding a step when wanted is already a whole number of them.
    const double wanted = largest > 0 ? largest * 1.08 : 1.0;
    step = tick_step(wanted);
    // UI and OI are shares, never above 1.
    end = std::min(std::ceil(wanted / step - 1e-9) * step, std::max(1.0, largest));
  }
};

}  // namespace

std::string plane_plot_svg(const Evaluation& evaluation, const Evaluation* without_lists,
                           std::string_view title) {
  double largest_ui = evaluation.point.ui;
  double largest_oi = evaluation.point.oi;
  const auto widen = [&](PlanePoint point) {
    largest_ui = std::max(largest_ui, point.ui);
    largest_oi = std::max(largest_oi, point.oi);
  };
  for (const TruncationPoint& each : evaluation.truncation) widen(each.point);
  if (without_lists != nullptr) widen(without_lists->point);
  const Axis x_axis(largest_ui);
  const Axis y_axis(largest_oi);
  // OI falls by orders of magnitude along the truncation line on a large vocabulary, which
  // a linear axis squashes flat: then OI is drawn on a logarithmic axis, whole powers of ten.
  double smallest_oi = largest_oi;
  const auto narrow = [&](PlanePoint point) { smallest_oi = std::min(smallest_oi, point.oi); };
  narrow(evaluation.point);
  for (const TruncationPoint& each : evaluation.truncation) narrow(each.point);
  if (without_lists != nullptr) narrow(without_lists->point);
  // A single OI of 0 forces the linear axis, as 0 has no logarithm. A ratio above 100 also puts
  // the two powers below more than 2 apart, so y_of never divides by 0. With OI from 0.00015 to
  // 0.02 the axis runs from power -4 to -1.
  const bool logarithmic = smallest_oi > 0 && largest_oi / smallest_oi > 100;
  const double lowest_power = logarithmic ? std::floor(std::log10(smallest_oi)) : 0;
  const double highest_power = logarithmic ? std::ceil(std::log10(largest_oi)) : 0;
  const double plot_width = width - left - right;
  const double plot_height = height - top - bottom;
  const double plot_bottom = top + plot_height;
  // The plot is 580 wide, so a UI of 0.3 on an axis ending at 0.6 lands at 90 + 290 = 380.
  const auto x_of = [&](double ui) { return left + ui / x_axis.end * plot_width; };
  // SVG's y grows downwards, hence the subtraction from the bottom edge at 450. On powers -4 to
  // -1, an OI of 0.01 has share 2/3 and lands at about 183.3. Values below the lowest power are
  // held at the bottom edge.
  const auto y_of = [&](double oi) {
    const double share =
        logarithmic ? (std::log10(std::max(oi, std::pow(10.0, lowest_power))) - lowest_power) /
                          (highest_power - lowest_power)
                    : oi / y_axis.end;
    return plot_bottom - share * plot_height;
  };

  Picture picture;
  picture.raw(R"(<svg xmlns="http://www.w3.org/2000/svg" width="720" height="520" )"
              R"(viewBox="0 0 720 520" font-family="sans-serif" font-size="13">)"
              "\n");
  picture.raw("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
  picture.text(width / 2, 28, "Under- and over-stemming against " + escaped(title),
               R"(text-anchor="middle" font-size="16")");

  // Grid, ticks and their values.
  for (int i = 0; i * x_axis.step <= x_axis.end * (1 + 1e-9); ++i) {
    // Multiplying the index avoids the error that repeated adding would build up, and the loop's
    // small tolerance keeps the last tick when rounding puts it just past the end.
    const double value = i * x_axis.step;
    picture.line(x_of(value), top, x_of(value), plot_bottom, R"(stroke="#e4e4e4")");
    picture.text(x_of(value), plot_bottom + 18, number(value, "%g"), R"(text-anchor="middle")");
  }
  std::vector<double> y_ticks;
  if (logarithmic) {
    // The powers are whole numbers, which a double counts exactly, so the last one is reached.
    for (double power = lowest_power; power <= highest_power; ++power) {
      y_ticks.push_back(std::pow(10.0, power));
    }
  } else {
    for (int i = 0; i * y_axis.step <= y_axis.end * (1 + 1e-9); ++i) {
      y_ticks.push_back(i * y_axis.step);
    }
  }
  for (const double value : y_ticks) {
    picture.line(left, y_of(value), left + plot_width, y_of(value), R"(stroke="#e4e4e4")");
    picture.text(left - 8, y_of(value) + 4, number(value, "%g"), R"(text-anchor="end")");
  }
  picture.rectangle(left, top, plot_width, plot_height, R"(fill="none" stroke="#444")");
  picture.text(left + plot_width / 2, height - 22,
               "UI: share of pairs within a group given different stems",
               R"(text-anchor="middle")");
  const double y_label_y = top + plot_height / 2;
  // The rotation is about the text's own anchor, so the label turns in place; both must use the
  // same x and y.
  picture.text(22, y_label_y,
               std::string("OI: share of pairs from different groups given one stem") +
                   (logarithmic ? " (log scale)" : ""),
               R"(text-anchor="middle" transform="rotate(-90 22 )" + number(y_label_y) + ")\"");

  // The truncation line, its points labelled by length; lengths that give the same point
  // share one label ("7, 8").
  const std::vector<TruncationPoint>& line = evaluation.truncation;
  std::string corners;
  for (const TruncationPoint& each : line) {
    corners += number(x_of(each.point.ui));
    corners += ',';
    corners += number(y_of(each.point.oi));
    corners += ' ';
  }
  picture.raw("<polyline points=\"" + corners +
              R"(" fill="none" stroke="#2b6cb0" stroke-width="2"/>)"
              "\n");
  for (std::size_t i = 0; i < line.size();) {
    std::size_t next = i + 1;
    std::string label = std::to_string(line[i].length);
    // Exact comparison is enough to find equal points, but only neighbours in the line are joined.
    while (next < line.size() && line[next].point.ui == line[i].point.ui &&
           line[next].point.oi == line[i].point.oi) {
      label += ", ";
      label += std::to_string(line[next++].length);
    }
    const PlanePoint point = line[i].point;
    picture.circle(x_of(point.ui), y_of(point.oi), 4, R"(fill="#2b6cb0")");
    picture.text(x_of(point.ui) + 7, y_of(point.oi) - 7, label, R"(fill="#2b6cb0")");
    i = next;
  }

  // The ray from the origin through the stemmer's point to where it meets the line.
  if (evaluation.errt && *evaluation.errt > 0) {
    // Straight on linear axes; on a logarithmic one a curve, drawn from where it enters.
    const double reach = 1 / *evaluation.errt;
    // `t` scales the stemmer's point: 0 is the origin, 1 the stemmer, and 1 / ERRT the meeting
    // point, so an ERRT of 0.5 gives a reach of 2. On the logarithmic axis the ray starts where
    // its OI equals the lowest power: for power -4 and an OI of 0.002, at t = 0.05. The division
    // is sound there because that axis needs every OI above 0.
    const double start = logarithmic ? std::pow(10.0, lowest_power) / evaluation.point.oi : 0;
    constexpr int pieces = 64;
    std::string path;
    for (int i = 0; i <= pieces; ++i) {
      const double t = start + (reach - start) * i / pieces;
      path += number(x_of(evaluation.point.ui * t));
      path += ',';
      path += number(y_of(evaluation.point.oi * t));
      path += ' ';
    }
    // If the ray meets the line at or below the lowest power, no part of it lies above the bottom
    // edge and it is left out.
    if (!logarithmic || start < reach) {
      picture.raw("<polyline points=\"" + path +
                  R"(" fill="none" stroke="#c53030" stroke-dasharray="5 4"/>)"
                  "\n");
    }
  }
  // The point without the lists is labelled above and to its left, the stemmer's below and
  // to its right, so that the labels of two near points stay apart.
  const auto mark = [&](PlanePoint point, std::string_view fill, std::string_view label,
                        bool label_above) {
    // `fill` and `label` go into the markup unescaped, so they must be valid XML already.
    picture.circle(x_of(point.ui), y_of(point.oi), 6,
                   "fill=\"" + std::string(fill) + "\" stroke=\"black\" fill-opacity=\"0.8\"");
    if (label_above) {
      picture.text(x_of(point.ui) - 10, y_of(point.oi) - 10, label, R"(text-anchor="end")");
    } else {
      picture.text(x_of(point.ui) + 10, y_of(point.oi) + 18, label);
    }
  };
  // Drawn first, so the stemmer's own mark stays on top where the two overlap.
  if (without_lists != nullptr) {
    mark(without_lists->point, "#a0aec0", "stemkit without the lists", true);
  }
  mark(evaluation.point, "#c53030", without_lists != nullptr ? "stemkit with the lists" : "stemkit",
       false);

  // The legend.
  const double legend_x = left + plot_width - 240;
  const double legend_y = top + 12;
  // Painted after the plot, so its white fill hides grid lines beneath it. The box is 230 wide and
  // starts 240 from the right edge, which leaves a gap of 10.
  picture.rectangle(legend_x, legend_y, 230, 48, R"(fill="white" stroke="#bbb")");
  picture.line(legend_x + 10, legend_y + 16, legend_x + 34, legend_y + 16,
               R"(stroke="#2b6cb0" stroke-width="2")");
  picture.text(legend_x + 42, legend_y + 20, "words cut to n letters");
  picture.line(legend_x + 10, legend_y + 36, legend_x + 34, legend_y + 36,
               R"(stroke="#c53030" stroke-dasharray="5 4")");
  picture.text(legend_x + 42, legend_y + 40,
               "ray to that line (ERRT " +
                   (evaluation.errt ? number(*evaluation.errt, "%.3f") : std::string("none")) +
                   ")");
  picture.raw("</svg>\n");
  return picture.svg();
}

}  // namespace stemkit::evaluation
