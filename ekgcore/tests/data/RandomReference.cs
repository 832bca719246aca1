// Writes reference streams of System.Random for the subtractive generator test.
// Build and run: mcs RandomReference.cs && mono RandomReference.exe > random_reference.txt
// Each line: seed index Next() NextDouble()-bits, where the double comes from a
// second generator with the same seed at the same position.
using System;

class RandomReference {
    static void Main() {
        int[] seeds = { 0, 1, -1, 5, 777, -777, 1000, 161803398, -161803398,
                        int.MaxValue, int.MinValue, int.MinValue + 1 };
        int[] picks = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 20, 21, 54, 55, 56, 57, 100, 255, 256, 1000, 4095, 99999 };
        Console.WriteLine("# seed index next nextdouble_bits_hex");
        foreach (int seed in seeds) {
            var ints = new Random(seed);
            var doubles = new Random(seed);
            int p = 0;
            for (int i = 0; i <= 99999; i++) {
                int n = ints.Next();
                double d = doubles.NextDouble();
                if (p < picks.Length && picks[p] == i) {
                    Console.WriteLine("{0} {1} {2} {3:x16}", seed, i, n, BitConverter.DoubleToInt64Bits(d));
                    p++;
                }
            }
        }
    }
}
