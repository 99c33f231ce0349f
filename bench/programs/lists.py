# Lists: appending, indexing and sorting numbers.
nums = []
seed = 12345
for i in range(1, 600001):
    seed = (seed * 75 + 74) % 65537
    nums.append(seed % 100000)
total = 0
for i in range(0, len(nums)):
    total = total + nums[i]
sorted_nums = sorted(nums)
print(total)
print(sorted_nums[0])
print(sorted_nums[len(sorted_nums) - 1])
