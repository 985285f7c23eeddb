/*
 * Keeps distinct intervals in a height-balanced search tree. insert and remove descend by the
 * (low, high) order, and on the way back up rebalance recomputes height and maxHigh and rotates
 * where a side has grown too deep. The recursive helpers return the new root of their subtree, and
 * the caller must store it, because a rotation or removal can replace the node at the top. Overlap
 * queries skip subtrees by maxHigh, so they depend on refresh having run wherever a subtree
 * changed.
 */
#include "zel/sampleplot/intervaltree.h"

#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace zel {

namespace {

    // Two intervals of which neither is less count as the same entry; insertion, search and
    // removal all detect a match this way.
    bool less(const Interval &a, const Interval &b)
    {
        return a.low < b.low || (a.low == b.low && a.high < b.high);
    }

} // namespace

Interval::Interval(double low, double high)
    : low(low)
    , high(high)
{
    if (low > high)
        throw std::invalid_argument("Low border is not lower or equal to high border.");
}

size_t IntervalHash::operator()(const Interval &interval) const noexcept
{
    // qHash maps -0.0 and 0.0 alike, as the equality does.
    return qHashMulti(0, interval.low, interval.high);
}

// The AVL operations work on raw owning pointers: the tree is small code and the nodes never
// leave it.
namespace {

    template <typename N>
    int heightOf(const N *node)
    {
        return node ? node->height : 0;
    }

    // Reads only the direct children, so those must be up to date first. A node [1, 9] whose
    // children carry maxHigh 4 and 12 gets 12.
    template <typename N>
    void refresh(N *node)
    {
        node->height = 1 + std::max(heightOf(node->left), heightOf(node->right));
        double maxHigh = node->interval.high;
        if (node->left && node->left->maxHigh > maxHigh)
            maxHigh = node->left->maxHigh;
        if (node->right && node->right->maxHigh > maxHigh)
            maxHigh = node->right->maxHigh;
        node->maxHigh = maxHigh;
    }

    // Needs a left child. The pivot's right subtree lies between pivot and node in the order, so
    // it can become node's left subtree.
    template <typename N>
    N *rotateRight(N *node)
    {
        N *pivot = node->left;
        node->left = pivot->right;
        pivot->right = node;
        // node now hangs below pivot, so it goes first; the reverse order would compute pivot from
        // stale values.
        refresh(node);
        refresh(pivot);
        return pivot;
    }

    template <typename N>
    N *rotateLeft(N *node)
    {
        N *pivot = node->right;
        node->right = pivot->left;
        pivot->left = node;
        refresh(node);
        refresh(pivot);
        return pivot;
    }

    // Expects both subtrees to be balanced already, with heights at most two apart, as they are
    // after one insertion or removal below.
    template <typename N>
    N *rebalance(N *node)
    {
        refresh(node);
        const int balance = heightOf(node->left) - heightOf(node->right);
        if (balance > 1) {
            // A left child that leans right is turned first. For 3 over 1 over 2, a single right
            // rotation would give 1 over 3 over 2, just as deep; turning 1 first puts 2 on top.
            // Equal heights, possible after a removal, need only the single rotation.
            if (heightOf(node->left->left) < heightOf(node->left->right))
                node->left = rotateLeft(node->left);
            return rotateRight(node);
        }
        if (balance < -1) {
            if (heightOf(node->right->right) < heightOf(node->right->left))
                node->right = rotateRight(node->right);
            return rotateLeft(node);
        }
        return node;
    }

    template <typename N>
    N *insertInto(N *node, const Interval &interval, bool &inserted)
    {
        if (!node) {
            inserted = true;
            return new N(interval);
        }
        if (less(interval, node->interval))
            node->left = insertInto(node->left, interval, inserted);
        else if (less(node->interval, interval))
            node->right = insertInto(node->right, interval, inserted);
        else
            return node;
        return rebalance(node);
    }

    // Unlinks the smallest node of the subtree into `smallest`; returns the new subtree root.
    template <typename N>
    N *detachSmallest(N *node, N *&smallest)
    {
        if (!node->left) {
            // The detached node keeps its old links and height; removeFrom overwrites them.
            smallest = node;
            return node->right;
        }
        node->left = detachSmallest(node->left, smallest);
        return rebalance(node);
    }

    template <typename N>
    N *removeFrom(N *node, const Interval &interval, bool &removed)
    {
        if (!node)
            return nullptr;
        if (less(interval, node->interval)) {
            node->left = removeFrom(node->left, interval, removed);
        } else if (less(node->interval, interval)) {
            node->right = removeFrom(node->right, interval, removed);
        } else {
            removed = true;
            // The links must be read before the node is deleted.
            N *left = node->left;
            N *right = node->right;
            delete node;
            // The left subtree is untouched, hence still balanced, and can move up as it is.
            if (!right)
                return left;
            // The smallest node on the right is greater than everything on the left, so it can
            // take the removed node's place. The right side may have become one level lower, hence
            // the rebalance.
            N *successor = nullptr;
            right = detachSmallest(right, successor);
            successor->left = left;
            successor->right = right;
            return rebalance(successor);
        }
        return rebalance(node);
    }

    template <typename N>
    void destroy(N *node)
    {
        // Depth is logarithmic, so recursion is safe.
        if (!node)
            return;
        destroy(node->left);
        destroy(node->right);
        delete node;
    }

} // namespace

IntervalTree::IntervalTree() = default;

IntervalTree::~IntervalTree()
{
    destroy(m_root);
}

bool IntervalTree::insert(const Interval &interval)
{
    bool inserted = false;
    m_root = insertInto(m_root, interval, inserted);
    if (inserted)
        ++m_size;
    return inserted;
}

bool IntervalTree::contains(const Interval &interval) const
{
    const Node *node = m_root;
    while (node) {
        if (less(interval, node->interval))
            node = node->left;
        else if (less(node->interval, interval))
            node = node->right;
        else
            return true;
    }
    return false;
}

bool IntervalTree::remove(const Interval &interval)
{
    bool removed = false;
    m_root = removeFrom(m_root, interval, removed);
    if (removed)
        --m_size;
    return removed;
}

void IntervalTree::clear()
{
    destroy(m_root);
    // Without this reset, the destructor would delete the nodes a second time.
    m_root = nullptr;
    m_size = 0;
}

int IntervalTree::height() const
{
    return heightOf(m_root);
}

std::vector<Interval> IntervalTree::overlapping(double low, double high) const
{
    std::vector<Interval> result;
    // Hits arrive in ascending (low, high) order, since the tree is walked from left to right.
    forEachOverlapping(low, high, [&result](const Interval &i) { result.push_back(i); });
    return result;
}

} // namespace zel
