#include "text/line_diff.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>

namespace perfora {
namespace {

using Index = std::int64_t;

std::string_view comparison_key(std::string_view line, const LineDiffOptions& options) {
    if (!options.ignore_trailing_space) return line;
    std::size_t end = line.size();
    while (end > 0) {
        const char c = line[end - 1];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') break;
        --end;
    }
    return line.substr(0, end);
}

// The search itself, on the lines that can match at all: Myers' divide and conquer on the
// middle snake, marking every line it does not match. `a` and `b` are the lines as integers.
class MiddleSnakeSearch {
  public:
    MiddleSnakeSearch(const std::vector<int>& a, const std::vector<int>& b,
                      std::vector<char>& removed, std::vector<char>& added)
        : a_(a), b_(b), removed_(removed), added_(added) {
        const Index n = static_cast<Index>(a.size());
        const Index m = static_cast<Index>(b.size());
        // Diagonals run from -m to n, with one more on each side for the edge cases.
        diagonals_.assign(static_cast<std::size_t>(n + m + 3), 0);
        backward_.assign(diagonals_.size(), 0);
        offset_ = m + 1;
        // Past this many edits in one split, the best split so far is taken: roughly the
        // square root of the size, never under 4096, as GNU diff bounds its search.
        too_expensive_ = 1;
        for (Index d = n + m + 3; d != 0; d >>= 2)
            too_expensive_ <<= 1;
        too_expensive_ = std::max<Index>(4096, too_expensive_);
    }

    void compare(Index xoff, Index xlim, Index yoff, Index ylim) {
        // Iterative on the second half, so that a long run of splits to one side cannot
        // exhaust the stack.
        for (;;) {
            while (xoff < xlim && yoff < ylim && a_[xoff] == b_[yoff])
                ++xoff, ++yoff;
            while (xoff < xlim && yoff < ylim && a_[xlim - 1] == b_[ylim - 1])
                --xlim, --ylim;
            if (xoff == xlim) {
                for (Index y = yoff; y < ylim; ++y)
                    added_[static_cast<std::size_t>(y)] = 1;
                return;
            }
            if (yoff == ylim) {
                for (Index x = xoff; x < xlim; ++x)
                    removed_[static_cast<std::size_t>(x)] = 1;
                return;
            }
            auto [x, y] = split(xoff, xlim, yoff, ylim);
            // A split on a corner would divide nothing; halve the old side instead.
            if ((x == xoff && y == yoff) || (x == xlim && y == ylim)) {
                x = xoff + (xlim - xoff) / 2;
                y = yoff;
            }
            compare(xoff, x, yoff, y);
            xoff = x;
            yoff = y;
        }
    }

  private:
    Index& fd(Index k) { return diagonals_[static_cast<std::size_t>(k + offset_)]; }
    Index& bd(Index k) { return backward_[static_cast<std::size_t>(k + offset_)]; }

    // The point where a shortest edit path crosses the middle, searched from both corners at
    // once; the box's first and last lines differ.
    std::pair<Index, Index> split(Index xoff, Index xlim, Index yoff, Index ylim) {
        const Index dmin = xoff - ylim;
        const Index dmax = xlim - yoff;
        const Index fmid = xoff - yoff;
        const Index bmid = xlim - ylim;
        Index fmin = fmid, fmax = fmid;
        Index bmin = bmid, bmax = bmid;
        const bool odd = ((fmid - bmid) & 1) != 0;
        fd(fmid) = xoff;
        bd(bmid) = xlim;
        constexpr Index kBelow = -1;
        constexpr Index kAbove = std::numeric_limits<Index>::max();
        for (Index cost = 1;; ++cost) {
            if (fmin > dmin)
                fd(--fmin - 1) = kBelow;
            else
                ++fmin;
            if (fmax < dmax)
                fd(++fmax + 1) = kBelow;
            else
                --fmax;
            for (Index k = fmax; k >= fmin; k -= 2) {
                const Index lo = fd(k - 1), hi = fd(k + 1);
                Index x = lo >= hi ? lo + 1 : hi;
                Index y = x - k;
                while (x < xlim && y < ylim && a_[x] == b_[y])
                    ++x, ++y;
                fd(k) = x;
                if (odd && bmin <= k && k <= bmax && bd(k) <= x) return {x, y};
            }
            if (bmin > dmin)
                bd(--bmin - 1) = kAbove;
            else
                ++bmin;
            if (bmax < dmax)
                bd(++bmax + 1) = kAbove;
            else
                --bmax;
            for (Index k = bmax; k >= bmin; k -= 2) {
                const Index lo = bd(k - 1), hi = bd(k + 1);
                Index x = lo < hi ? lo : hi - 1;
                Index y = x - k;
                while (xoff < x && yoff < y && a_[x - 1] == b_[y - 1])
                    --x, --y;
                bd(k) = x;
                if (!odd && fmin <= k && k <= fmax && x <= fd(k)) return {x, y};
            }
            if (cost >= too_expensive_) return best_split(xoff, xlim, yoff, ylim, fmin, fmax, bmin, bmax);
        }
    }

    // The furthest point either search has reached, for a search given up.
    std::pair<Index, Index> best_split(Index xoff, Index xlim, Index yoff, Index ylim, Index fmin,
                                       Index fmax, Index bmin, Index bmax) {
        Index forward_sum = -1, forward_x = xoff;
        for (Index k = fmax; k >= fmin; k -= 2) {
            Index x = std::min(fd(k), xlim);
            Index y = x - k;
            if (ylim < y) x = ylim + k, y = ylim;
            if (forward_sum < x + y) forward_sum = x + y, forward_x = x;
        }
        Index backward_sum = std::numeric_limits<Index>::max(), backward_x = xlim;
        for (Index k = bmax; k >= bmin; k -= 2) {
            Index x = std::max(xoff, bd(k));
            Index y = x - k;
            if (y < yoff) x = yoff + k, y = yoff;
            if (x + y < backward_sum) backward_sum = x + y, backward_x = x;
        }
        if ((xlim + ylim) - backward_sum < forward_sum - (xoff + yoff))
            return {forward_x, forward_sum - forward_x};
        return {backward_x, backward_sum - backward_x};
    }

    const std::vector<int>& a_;
    const std::vector<int>& b_;
    std::vector<char>& removed_;
    std::vector<char>& added_;
    std::vector<Index> diagonals_;
    std::vector<Index> backward_;
    Index offset_ = 0;
    Index too_expensive_ = 0;
};

}  // namespace

std::vector<std::string_view> split_diff_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::string_view without_line_end(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

std::vector<LineChange> diff_lines(const std::vector<std::string_view>& old_lines,
                                   const std::vector<std::string_view>& new_lines,
                                   const LineDiffOptions& options) {
    const std::size_t n = old_lines.size();
    const std::size_t m = new_lines.size();

    // The ends both sides share are matched as they are.
    std::size_t head = 0;
    while (head < n && head < m &&
           comparison_key(old_lines[head], options) == comparison_key(new_lines[head], options))
        ++head;
    std::size_t tail = 0;
    while (tail < n - head && tail < m - head &&
           comparison_key(old_lines[n - 1 - tail], options) ==
               comparison_key(new_lines[m - 1 - tail], options))
        ++tail;

    // Every distinct line a number, and how often each occurs on each side.
    std::unordered_map<std::string_view, int> numbers;
    numbers.reserve((n - head - tail) + (m - head - tail));
    std::vector<int> old_numbers, new_numbers;
    std::vector<std::uint8_t> in_old, in_new;
    const auto number = [&](std::string_view line) {
        const auto [it, fresh] =
            numbers.try_emplace(comparison_key(line, options), static_cast<int>(numbers.size()));
        if (fresh) {
            in_old.push_back(0);
            in_new.push_back(0);
        }
        return it->second;
    };
    old_numbers.reserve(n - head - tail);
    for (std::size_t i = head; i < n - tail; ++i) {
        old_numbers.push_back(number(old_lines[i]));
        in_old[static_cast<std::size_t>(old_numbers.back())] = 1;
    }
    new_numbers.reserve(m - head - tail);
    for (std::size_t j = head; j < m - tail; ++j) {
        new_numbers.push_back(number(new_lines[j]));
        in_new[static_cast<std::size_t>(new_numbers.back())] = 1;
    }

    // A line on one side only is certainly changed: it leaves the search, which then runs on
    // the lines that can match (a program replaced by another costs next to nothing).
    std::vector<char> removed(n, 0), added(m, 0);
    std::vector<int> a, b;
    std::vector<std::size_t> a_at, b_at;  // where each searched line stands
    for (std::size_t i = 0; i < old_numbers.size(); ++i) {
        if (in_new[static_cast<std::size_t>(old_numbers[i])]) {
            a.push_back(old_numbers[i]);
            a_at.push_back(head + i);
        } else {
            removed[head + i] = 1;
        }
    }
    for (std::size_t j = 0; j < new_numbers.size(); ++j) {
        if (in_old[static_cast<std::size_t>(new_numbers[j])]) {
            b.push_back(new_numbers[j]);
            b_at.push_back(head + j);
        } else {
            added[head + j] = 1;
        }
    }
    {
        std::vector<char> a_removed(a.size(), 0), b_added(b.size(), 0);
        MiddleSnakeSearch search(a, b, a_removed, b_added);
        search.compare(0, static_cast<Index>(a.size()), 0, static_cast<Index>(b.size()));
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a_removed[i]) removed[a_at[i]] = 1;
        for (std::size_t j = 0; j < b.size(); ++j)
            if (b_added[j]) added[b_at[j]] = 1;
    }

    // The lines left unmarked pair up in order; the marked runs between them are the changes.
    std::vector<LineChange> changes;
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && !removed[i] && !added[j]) {
            ++i, ++j;
            continue;
        }
        LineChange change{i, 0, j, 0};
        while (i < n && removed[i])
            ++i;
        while (j < m && added[j])
            ++j;
        change.old_count = i - change.old_begin;
        change.new_count = j - change.new_begin;
        changes.push_back(change);
    }
    return changes;
}

std::vector<DiffHunk> diff_hunks(const std::vector<LineChange>& changes, std::size_t old_size,
                                 std::size_t context) {
    std::vector<DiffHunk> hunks;
    std::size_t c = 0;
    while (c < changes.size()) {
        // The changes that share this hunk: each starts within twice the context of the last.
        std::size_t last = c;
        while (last + 1 < changes.size() &&
               changes[last + 1].old_begin - (changes[last].old_begin + changes[last].old_count) <=
                   2 * context)
            ++last;
        const LineChange& first = changes[c];
        const LineChange& end = changes[last];
        const std::size_t lead = std::min(context, first.old_begin);
        const std::size_t old_end = end.old_begin + end.old_count;
        // After the last change both sides hold the same lines, as many on each.
        const std::size_t trail = std::min(context, old_size - old_end);

        DiffHunk hunk;
        std::size_t i = first.old_begin - lead;
        std::size_t j = first.new_begin - lead;
        const auto same = [&](std::size_t count) {
            for (std::size_t k = 0; k < count; ++k, ++i, ++j)
                hunk.lines.push_back({DiffLineKind::kSame, i + 1, j + 1});
        };
        same(lead);
        for (std::size_t k = c; k <= last; ++k) {
            const LineChange& change = changes[k];
            same(change.old_begin - i);
            for (std::size_t r = 0; r < change.old_count; ++r, ++i)
                hunk.lines.push_back({DiffLineKind::kRemoved, i + 1, 0});
            for (std::size_t a = 0; a < change.new_count; ++a, ++j)
                hunk.lines.push_back({DiffLineKind::kAdded, 0, j + 1});
        }
        same(trail);
        const std::size_t old_first = first.old_begin - lead;
        const std::size_t new_first = first.new_begin - lead;
        hunk.old_count = i - old_first;
        hunk.new_count = j - new_first;
        hunk.old_start = hunk.old_count ? old_first + 1 : old_first;
        hunk.new_start = hunk.new_count ? new_first + 1 : new_first;
        hunks.push_back(std::move(hunk));
        c = last + 1;
    }
    return hunks;
}

}  // namespace perfora
