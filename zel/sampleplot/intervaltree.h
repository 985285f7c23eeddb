#pragma once

#include "zel_sampleplot_export.h"

#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <vector>

namespace zel {

// A closed interval [low, high] of doubles; constructing one with low above high throws
// std::invalid_argument.
struct ZEL_SAMPLEPLOT_EXPORT Interval
{
    Interval(double low, double high);

    double low;
    double high;

    friend bool operator==(const Interval &a, const Interval &b)
    {
        return a.low == b.low && a.high == b.high;
    }
};

struct ZEL_SAMPLEPLOT_EXPORT IntervalHash
{
    size_t operator()(const Interval &interval) const noexcept;
};

// A balanced (AVL) search tree of distinct closed intervals, ordered by (low, high), in which
// every node carries the largest high end of its subtree: insertion, exact search and removal
// take logarithmic time, an overlap query logarithmic time plus the number of hits. Not thread
// safe; owned by one SampleAnnotationSet.
class ZEL_SAMPLEPLOT_EXPORT IntervalTree
{
public:
    IntervalTree();
    ~IntervalTree();
    IntervalTree(const IntervalTree &) = delete;
    IntervalTree &operator=(const IntervalTree &) = delete;

    // False when the tree holds the interval already.
    bool insert(const Interval &interval);
    bool contains(const Interval &interval) const;
    // False when the tree does not hold the interval.
    bool remove(const Interval &interval);
    void clear();
    qsizetype size() const { return m_size; }
    // Height of the tree (0 when empty), for checks of the balance.
    int height() const;

    // Calls visit(const Interval &) for every stored interval with low <= high' and
    // low' <= high, where [low', high'] is the query; the query must be ordered.
    template <typename Visitor>
    void forEachOverlapping(double low, double high, Visitor &&visit) const
    {
        visitOverlapping(m_root, low, high, visit);
    }

    std::vector<Interval> overlapping(double low, double high) const;

private:
    struct Node;

    template <typename Visitor>
    static void visitOverlapping(const Node *node, double low, double high, Visitor &visit);

    Node *m_root = nullptr;
    qsizetype m_size = 0;
};

struct ZEL_SAMPLEPLOT_EXPORT IntervalTree::Node
{
    explicit Node(const Interval &interval)
        : interval(interval)
        , maxHigh(interval.high)
    {
    }

    Interval interval;
    double maxHigh;
    int height = 1;
    Node *left = nullptr;
    Node *right = nullptr;
};

template <typename Visitor>
void IntervalTree::visitOverlapping(const Node *node, double low, double high, Visitor &visit)
{
    while (node) {
        // Nothing below this node ends at or after the query's start.
        if (node->maxHigh < low)
            return;
        visitOverlapping(node->left, low, high, visit);
        // Everything from here rightwards starts after the query ends.
        if (node->interval.low > high)
            return;
        if (low <= node->interval.high)
            visit(node->interval);
        node = node->right;
    }
}

} // namespace zel
