// A Google Benchmark console reporter that also keeps each run's time by name, so that a
// benchmark program can print ratios between runs after the table. With repetitions, a name's
// time is the median of its repetitions (Google Benchmark's own median when only aggregates are
// reported).
#ifndef TARNVIK_BENCH_RATIO_REPORTER_H
#define TARNVIK_BENCH_RATIO_REPORTER_H

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                seconds_[run.run_name.str()].push_back(run.GetAdjustedRealTime());
            else if (!run.error_occurred && run.aggregate_name == "median")
                seconds_[run.run_name.str()] = {run.GetAdjustedRealTime()};
        ConsoleReporter::ReportRuns(runs);
    }
    // The median of the run's repetitions, 0 when it did not run.
    double Time(const std::string& name) const
    {
        auto it = seconds_.find(name);
        if (it == seconds_.end())
            return 0.0;
        std::vector<double> times = it->second;
        std::sort(times.begin(), times.end());
        const size_t n = times.size();
        return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> seconds_;
};

#endif
