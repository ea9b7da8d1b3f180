// SPDX-License-Identifier: MIT
// The adaptive Huffman coder (compressor ID 16): the FGK algorithm (Knuth, "Dynamic
// Huffman Coding", J. Algorithms 6, 1985) over the 256 byte values, its model kept
// from one section of a kind to the next. The decoder has to rebuild the encoder's
// tree exactly, so it follows the same rules for every update:
//
// - Nodes sit in one list ordered by weight ("left" is lighter); a block is a run of
//   nodes of equal weight and its leader is the rightmost of them. Unseen bytes share
//   one zero-weight leaf, the head of the list of unseen bytes (in byte order).
// - A byte seen before is coded by its path from the root (1 = right child). An unseen
//   one by the path to the zero leaf, then its index among the unseen bytes in
//   ceil(log2(unseen)) bits, most significant first (no bits when one is left).
// - After each byte the tree is updated from its leaf to the root: each node trades
//   places with its block's leader (unless that is its parent), leaves its block for
//   the next heavier one if it now weighs as much, and gains one.
// - A byte seen for the first time splits the zero leaf: a new internal node takes the
//   zero leaf's place, with the remaining zero leaf on the left and the new byte's leaf
//   on the right. When the last unseen byte appears its leaf just becomes a byte leaf.
//
// Block records are recycled last-in first-out, as the encoder's are, because which
// record a node gets decides later comparisons.
#include <array>
#include <cstdint>

#include "patching/secondary_bits.h"
#include "patching/vcdiff_secondary.h"

namespace Ostrak {

namespace {

constexpr int kSymbols = 256;
constexpr int kNodes = 2 * kSymbols - 1;
constexpr int kBlocks = 2 * kNodes;
// "No node" and "no block" are sentinels past the real ones, so that a broken
// model (which no stream of the encoder makes) stays inside the arrays.
constexpr int kNoNode = kNodes;
constexpr int kNoBlock = kBlocks;

struct Node {
    std::uint32_t weight = 0;
    int parent = kNoNode;
    int leftChild = kNoNode;   // for an unseen byte: the previous unseen byte
    int rightChild = kNoNode;  // for an unseen byte: the next unseen byte
    int left = kNoNode;        // lighter neighbour in the weight order
    int right = kNoNode;       // heavier neighbour
    int block = kNoBlock;
};

class FgkModel {
public:
    FgkModel() {
        for (int i = 0; i < kSymbols; ++i) {
            nodes_[i].rightChild = i + 1 < kSymbols ? i + 1 : kNoNode;
            nodes_[i].leftChild = i > 0 ? i - 1 : kNoNode;
        }
        for (int b = 0; b < kBlocks; ++b) {
            nextFree_[b] = b + 1 < kBlocks ? b + 1 : kNoBlock;
        }
        leader_.fill(kNoNode);
        setUnseen(kSymbols);
    }

    // Takes a byte the encoder coded but did not keep.
    bool learn(std::uint8_t value) { return update(value); }

    // Decodes one byte; false when the input ends first or the model runs out of block
    // records (which no stream of the encoder makes).
    bool decode(Secondary::BitReader& in, std::uint8_t& value) {
        int node = root_;
        for (int depth = 0; nodes_[node].weight != 0 && nodes_[node].leftChild != kNoNode;
             ++depth) {
            unsigned b = 0;
            if (depth == kNodes) {
                return false;
            }
            if (!in.bit(b)) {
                return false;
            }
            node = b != 0 ? nodes_[node].rightChild : nodes_[node].leftChild;
        }
        if (nodes_[node].weight == 0) {
            if (unseen_ == kNoNode) {
                return false;
            }
            unsigned index = 0;
            if (!in.bits(indexBits(), index)) {
                return false;
            }
            node = unseen_;
            for (; index != 0 && nodes_[node].rightChild != kNoNode; --index) {
                node = nodes_[node].rightChild;
            }
        }
        if (node >= kSymbols) {
            return false;
        }
        value = static_cast<std::uint8_t>(node);
        return update(node);
    }

private:
    unsigned indexBits() const {
        if (unseenCount_ == 1) {
            return 0;
        }
        return unseenRemainder_ == 0 ? unseenExponent_ : unseenExponent_ + 1;
    }

    // unseenCount_ = 2^unseenExponent_ + unseenRemainder_.
    void setUnseen(int count) {
        unseenCount_ = count;
        unseenExponent_ = 0;
        for (int i = count; i > 1; i >>= 1) {
            ++unseenExponent_;
        }
        unseenRemainder_ = count - (1 << unseenExponent_);
    }

    bool update(int symbol) {
        int node = nodes_[symbol].weight == 0 ? firstSight(symbol) : symbol;
        if (node == kNoNode) {
            return false;
        }
        for (int steps = 0; node != root_; ++steps) {
            if (node == kNoNode || steps == kNodes) {
                return false;
            }
            swapWithLeader(node);
            if (!promote(node)) {
                return false;
            }
            ++nodes_[node].weight;
            node = nodes_[node].parent;
        }
        ++nodes_[root_].weight;
        return intact();
    }

    // The sentinels are as they were made: nothing followed a missing link.
    bool intact() const {
        const Node& none = nodes_[kNoNode];
        return none.weight == 0 && none.parent == kNoNode && none.leftChild == kNoNode &&
               none.rightChild == kNoNode && none.left == kNoNode && none.right == kNoNode &&
               none.block == kNoBlock && leader_[kNoBlock] == kNoNode;
    }

    int makeBlock(int leader) {
        const int block = freeBlock_;
        if (block != kNoBlock) {
            freeBlock_ = nextFree_[block];
            leader_[block] = leader;
        }
        return block;
    }

    void freeBlock(int block) {
        nextFree_[block] = freeBlock_;
        freeBlock_ = block;
    }

    // Splits the zero leaf for symbol; returns symbol's leaf, or kNoNode when out of
    // block records.
    int firstSight(int symbol) {
        Node& leaf = nodes_[symbol];
        if (unseenCount_ == 1) {
            leaf.rightChild = kNoNode;
            leaf.block =
                nodes_[leaf.right].weight == 1 ? nodes_[leaf.right].block : makeBlock(symbol);
            unseen_ = kNoNode;
            return leaf.block == kNoBlock ? kNoNode : symbol;
        }
        const int zero = unseen_;
        const int split = nextNode_++;
        Node& inner = nodes_[split];
        inner.parent = nodes_[zero].parent;
        inner.right = nodes_[zero].right;
        inner.weight = 0;
        inner.rightChild = symbol;
        inner.left = symbol;
        if (zero == root_) {
            root_ = split;
            leaf.block = makeBlock(symbol);
            inner.block = makeBlock(split);
        } else {
            nodes_[inner.right].left = split;
            Node& parent = nodes_[nodes_[zero].parent];
            (parent.rightChild == zero ? parent.rightChild : parent.leftChild) = split;
            inner.block =
                nodes_[inner.right].weight == 1 ? nodes_[inner.right].block : makeBlock(split);
            leaf.block = inner.block;
        }
        if (leaf.block == kNoBlock || inner.block == kNoBlock) {
            return kNoNode;
        }
        removeUnseen(symbol);
        inner.leftChild = unseen_;
        leaf.right = split;
        leaf.left = unseen_;
        leaf.parent = split;
        leaf.leftChild = kNoNode;
        leaf.rightChild = kNoNode;
        nodes_[unseen_].parent = split;
        nodes_[unseen_].right = symbol;
        return symbol;
    }

    void removeUnseen(int symbol) {
        setUnseen(unseenCount_ - 1);
        Node& leaf = nodes_[symbol];
        if (leaf.leftChild == kNoNode) {
            unseen_ = nodes_[unseen_].rightChild;
            nodes_[unseen_].leftChild = kNoNode;
        } else if (leaf.rightChild == kNoNode) {
            nodes_[leaf.leftChild].rightChild = kNoNode;
        } else {
            nodes_[leaf.rightChild].leftChild = leaf.leftChild;
            nodes_[leaf.leftChild].rightChild = leaf.rightChild;
        }
    }

    // Trades the places of node and the leader of its block: in the weight order and
    // under their parents.
    void swapWithLeader(int node) {
        const int leader = leader_[nodes_[node].block];
        Node& a = nodes_[node];
        Node& b = nodes_[leader];
        if (node == leader || a.parent == leader || a.weight == 0) {
            return;
        }
        // The order: node lies left of leader, maybe right next to it.
        nodes_[b.right].left = node;
        if (a.left != kNoNode) {
            nodes_[a.left].right = leader;
        }
        const int afterNode = a.right;
        a.right = b.right;
        if (afterNode == leader) {
            b.right = node;
        } else {
            nodes_[afterNode].left = leader;
            b.right = afterNode;
        }
        const int beforeLeader = b.left;
        b.left = a.left;
        if (beforeLeader == node) {
            a.left = leader;
        } else {
            nodes_[beforeLeader].right = node;
            a.left = beforeLeader;
        }
        // The tree: each takes the other's slot under the other's parent.
        int& slotOfNode = nodes_[a.parent].rightChild == node ? nodes_[a.parent].rightChild
                                                              : nodes_[a.parent].leftChild;
        int& slotOfLeader = nodes_[b.parent].rightChild == leader ? nodes_[b.parent].rightChild
                                                                  : nodes_[b.parent].leftChild;
        std::swap(a.parent, b.parent);
        std::swap(slotOfNode, slotOfLeader);
        leader_[a.block] = node;
    }

    // Moves node, now the leader of its block, into the block it joins by gaining one.
    bool promote(int node) {
        Node& n = nodes_[node];
        if (n.weight == 0) {
            return true;
        }
        const int right = n.right;
        const int left = n.left;
        const int block = n.block;
        const bool joinsRight = n.weight + 1 == nodes_[right].weight && right != root_;
        // The parent of the zero leaf, whose right child is its lighter neighbour.
        if (left == n.rightChild && n.leftChild != kNoNode && nodes_[n.leftChild].weight == 0) {
            if (joinsRight) {
                freeBlock(block);
                n.block = nodes_[right].block;
                nodes_[left].block = nodes_[right].block;
            }
            return true;
        }
        if (left == unseen_) {
            return true;
        }
        if (nodes_[left].block == block) {
            leader_[block] = left;
        } else {
            freeBlock(block);
        }
        n.block = joinsRight ? nodes_[right].block : makeBlock(node);
        return n.block != kNoBlock;
    }

    std::array<Node, kNodes + 1> nodes_{};
    std::array<int, kBlocks + 1> leader_{};
    std::array<int, kBlocks + 1> nextFree_{};
    int freeBlock_ = 0;
    int root_ = 0;
    int unseen_ = 0;
    int nextNode_ = kSymbols;
    int unseenCount_ = 0;
    unsigned unseenExponent_ = 0;
    int unseenRemainder_ = 0;
};

class FgkDecompressor final : public SectionDecompressor {
public:
    bool decompress(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) override {
        if (failed_ || output.empty()) {
            return false;
        }
        Secondary::BitReader in(input);
        for (std::uint8_t& byte : output) {
            if (!model_.decode(in, byte)) {
                failed_ = true;
                return false;
            }
        }
        failed_ = !in.usedUp();
        return !failed_;
    }

    // The encoder ran its model over every section of at least kMinInput bytes, and
    // kept the result only when it saved enough: the model learns the sections it
    // dropped too.
    void skipped(std::span<const std::uint8_t> plain) override {
        if (plain.size() < kMinInput) {
            return;
        }
        for (const std::uint8_t byte : plain) {
            failed_ = failed_ || !model_.learn(byte);
        }
    }

private:
    static constexpr std::size_t kMinInput = 10;
    FgkModel model_;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<SectionDecompressor> makeFgkDecompressor() {
    return std::make_unique<FgkDecompressor>();
}

}  // namespace Ostrak
